/*
 * Reads and edits INI text held as UTF-16. DecodeIni turns file bytes into text and records the
 * encoding, and EncodeIni writes the text back in that same encoding. Lookups and edits work on
 * line spans found by splitLines and findSection, matching names with ASCII-only case folding. An
 * edit changes only the affected line or inserts one, so the rest of the file, its comments and
 * its line-break style stay as they were. The validators reject names and values that these
 * parsing rules would read back differently.
 */
#include "ui/settings/IniText.h"

#include "ui/settings/Utf16.h"

#include <vector>

namespace pictavo {
namespace {

struct Line {
    std::size_t begin; // first character
    std::size_t end;   // one past the last character, line break excluded
    std::size_t next;  // start of the following line
};

// Empty text gives no lines, and a final line break adds no empty line; u"a\r\nb" gives {0,1,3}
// and {3,4,4}.
std::vector<Line> splitLines(std::u16string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find(u'\n', pos);
        std::size_t next = nl == std::u16string_view::npos ? text.size() : nl + 1;
        std::size_t end = nl == std::u16string_view::npos ? text.size() : nl;
        if (end > pos && text[end - 1] == u'\r')
            --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// Only these four characters count as blanks; other Unicode spaces stay part of names and values.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view trim(std::u16string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only A to Z are folded, so names with other letters must match exactly.
char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// The section name of a header line, or nothing for another line.
std::optional<std::u16string_view> sectionOf(std::u16string_view line)
{
    line = trim(line);
    if (line.empty() || line.front() != u'[')
        return std::nullopt;
    line.remove_prefix(1);
    // Without ']', the rest of the line is the name, so "[abc" names "abc"; any text after ']' is
    // ignored.
    return trim(line.substr(0, line.find(u']')));
}

struct KeyLine {
    std::u16string_view key;
    std::u16string_view value;
};

std::optional<KeyLine> keyOf(std::u16string_view line)
{
    std::u16string_view t = trim(line);
    // Lines starting with ';' are comments, and a line without '=' is a key with an empty value.
    if (t.empty() || t.front() == u';')
        return std::nullopt;
    std::size_t eq = t.find(u'=');
    if (eq == std::u16string_view::npos)
        return KeyLine{t, {}};
    return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

std::u16string_view unquote(std::u16string_view v)
{
    // Only a matching pair of quotes is removed: 'a' gives a, while 'a" stays as it is.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Where a section's lines are: its header line index and one past its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> findSection(std::u16string_view text, const std::vector<Line>& lines,
                                       std::u16string_view section)
{
    // The first matching header wins, so a repeated section is never read or edited.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionOf(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (!name || !sameName(*name, section))
            continue;
        std::size_t j = i + 1;
        // The span runs to the next header line or to the end of the text, and blank and comment
        // lines belong to it.
        while (j < lines.size() && !sectionOf(text.substr(lines[j].begin, lines[j].end - lines[j].begin)))
            ++j;
        return SectionSpan{i, j};
    }
    return std::nullopt;
}

std::u16string lineBreakOf(std::u16string_view text)
{
    std::size_t nl = text.find(u'\n');
    // The first line break sets the style: "a\nb\r\n" gives "\n", and text with no line break gets
    // "\r\n".
    if (nl != std::u16string_view::npos && (nl == 0 || text[nl - 1] != u'\r'))
        return u"\n";
    return u"\r\n";
}

void appendUtf16Le(std::string& out, std::u16string_view text)
{
    for (char16_t u : text) {
        // Low byte first, as UTF-16LE requires.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
}

std::u16string latin1(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    // Each byte becomes the unit of the same value, so EncodeIni's Ansi branch writes the bytes
    // back unchanged.
    for (char c : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

} // namespace

IniDocument DecodeIni(std::string_view bytes)
{
    IniDocument doc;
    // Empty input gives the default document.
    if (bytes.empty())
        return doc;
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            doc.text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8));
        // An odd trailing byte is dropped and marks the document lossy, so it is never written
        // back.
        doc.lossy = bytes.size() % 2 != 0;
        return doc;
    }
    bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom)
        bytes.remove_prefix(3);
    if (auto text = Utf8ToUtf16(bytes)) {
        doc.encoding = bom ? IniEncoding::Utf8Bom : IniEncoding::Utf8;
        doc.text = std::move(*text);
        return doc;
    }
    // A UTF-8 mark followed by invalid UTF-8 is read byte by byte and marked lossy. Without the
    // mark, such bytes count as one-byte text, which writes back unchanged.
    doc.encoding = bom ? IniEncoding::Utf8Bom : IniEncoding::Ansi;
    doc.text = latin1(bytes);
    doc.lossy = bom;
    return doc;
}

std::optional<std::string> EncodeIni(const IniDocument& doc)
{
    // Writing a lossy document would destroy what could not be decoded, so it is refused.
    if (doc.lossy)
        return std::nullopt;
    std::string out;
    switch (doc.encoding) {
    case IniEncoding::Utf16Le:
        out = "\xFF\xFE";
        appendUtf16Le(out, doc.text);
        return out;
    case IniEncoding::Utf8Bom:
    case IniEncoding::Utf8: {
        auto utf8 = Utf16ToUtf8(doc.text);
        if (!utf8)
            return std::nullopt;
        return (doc.encoding == IniEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "") + *utf8;
    }
    case IniEncoding::Ansi:
        for (char16_t u : doc.text) {
            // A unit above 0xFF has no byte in this encoding, so a value with CJK characters
            // cannot be stored in a one-byte file.
            if (u > 0xFF)
                return std::nullopt;
            out += static_cast<char>(u);
        }
        return out;
    }
    // Reached only for an encoding value outside the enumerators.
    return std::nullopt;
}

std::optional<std::u16string> FindIniValue(std::u16string_view text, std::u16string_view section,
                                           std::u16string_view key)
{
    auto lines = splitLines(text);
    auto span = findSection(text, lines, section);
    if (!span)
        return std::nullopt;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        auto kv = keyOf(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        // The first matching key in the section wins.
        if (kv && sameName(kv->key, key))
            return std::u16string(unquote(kv->value));
    }
    return std::nullopt;
}

void SetIniValue(std::u16string& text, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value)
{
    // New lines use the file's own line-break style.
    const std::u16string eol = lineBreakOf(text);
    std::u16string entry = std::u16string(key) + u"=" + std::u16string(value);
    auto lines = splitLines(text);
    auto span = findSection(text, lines, section);
    if (!span) {
        // An appended section starts on a line of its own: text "x=1" with no break gets the line
        // break before "[S]".
        if (!text.empty() && text.back() != u'\n')
            text += eol;
        text += u"[" + std::u16string(section) + u"]" + eol + entry + eol;
        return;
    }
    std::size_t lastFilled = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        std::u16string_view line = std::u16string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
        auto kv = keyOf(line);
        if (kv && sameName(kv->key, key)) {
            // Only the text between the line's begin and end is replaced, so its line break stays
            // and the key takes the spelling given.
            text.replace(lines[i].begin, lines[i].end - lines[i].begin, entry);
            return;
        }
        if (!trim(line).empty())
            lastFilled = i;
    }
    // New keys go after the section's last filled line, before the blank lines that part it
    // from the next section.
    const Line& after = lines[lastFilled];
    // In "[A]\r\nx=1" the last filled line has no break, so "\r\ny=2" is added at its end. In
    // "[A]\r\nx=1\r\n\r\n[B]", "y=2\r\n" goes in before the blank line.
    if (after.next == after.end) // last line of the text, without a line break
        text.insert(after.end, eol + entry);
    else
        text.insert(after.next, entry + eol);
}

bool IsIniSectionName(std::u16string_view name)
{
    // Names with surrounding blanks would be trimmed on reading, and a ']' would end the name
    // early. The views are built with explicit lengths so that NUL is one of the characters
    // searched for.
    return !name.empty() && trim(name).size() == name.size() &&
           name.find_first_of(std::u16string_view(u"]\r\n\0", 4)) == std::u16string_view::npos;
}

bool IsIniKeyName(std::u16string_view name)
{
    // A key starting with '[' would read as a header and one starting with ';' as a comment, while
    // an '=' would split the key.
    return !name.empty() && trim(name).size() == name.size() && name.front() != u'[' &&
           name.front() != u';' &&
           name.find_first_of(std::u16string_view(u"=\r\n\0", 4)) == std::u16string_view::npos;
}

bool IsIniValue(std::u16string_view value)
{
    // A line break would split the value over two lines.
    return value.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos;
}

} // namespace pictavo
