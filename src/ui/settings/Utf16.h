#pragma once
// Strict conversions between UTF-8 and UTF-16, for the formats that store UTF-16LE on disk.
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

// Empty optional when `text` is not valid UTF-8 (overlong forms and surrogates included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// Empty optional when `text` holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// Like Utf16ToUtf8, but an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

inline bool IsValidUtf8(std::string_view text) { return Utf8ToUtf16(text).has_value(); }

} // namespace pictavo
