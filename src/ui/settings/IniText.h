#pragma once
// The text of an INI file and the profile rules applied to it: sections and keys match without
// regard to ASCII case, the first match wins, keys and values are trimmed, and a value wrapped
// in matching quotes loses them. No file access here.
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

enum class IniEncoding {
    Utf16Le, // byte-order mark FF FE; also used for new and empty files
    Utf8Bom, // byte-order mark EF BB BF
    Utf8,    // no byte-order mark, valid UTF-8 (plain ASCII included)
    Ansi,    // no byte-order mark, not UTF-8: one byte per character (Latin-1)
};

struct IniDocument {
    IniEncoding encoding = IniEncoding::Utf16Le;
    std::u16string text;
    // Some bytes could not be decoded: writing the text back would change them.
    bool lossy = false;
};

IniDocument DecodeIni(std::string_view bytes);
// The file's bytes in the document's encoding; empty optional when a character cannot be
// stored in it (Ansi) or the document is lossy.
std::optional<std::string> EncodeIni(const IniDocument& doc);

std::optional<std::u16string> FindIniValue(std::u16string_view text, std::u16string_view section,
                                           std::u16string_view key);
// Replaces the key's line, or adds the key at the end of its section, or adds the section at
// the end of the text. Every other line stays as it was. The caller checks that section, key
// and value cannot break the line structure (IsIniName / IsIniValue).
void SetIniValue(std::u16string& text, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value);

// A section or key name that reads back as itself: not empty, no line break, no NUL, no
// surrounding blanks; keys without '=' and not starting with '[' or ';', sections without ']'.
bool IsIniSectionName(std::u16string_view name);
bool IsIniKeyName(std::u16string_view name);
// A value that stays on its own line: no line break and no NUL.
bool IsIniValue(std::u16string_view value);

} // namespace pictavo
