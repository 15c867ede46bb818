/*
 * Implements the INI holder on top of the text helpers. Every read loads the whole file, decodes
 * it and looks the key up in the current section. Every write validates its input first, then,
 * under one process-wide mutex, reads and decodes the file, edits the text, encodes it in the
 * file's own encoding and replaces the file. The section has its own mutex and each call takes one
 * copy of it, so a concurrent SetSection affects whole calls only. ParseLeadingInt turns stored
 * text into numbers for GetInt and GetBool.
 */
#include "ui/settings/CFileIni.h"

#include "ui/settings/IniText.h"
#include "ui/settings/SafeFile.h"
#include "ui/settings/Utf16.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Every write of every INI file is a read-modify-replace under this lock; readers need none
// because a replacement is atomic.
std::mutex& writeMutex()
{
    static std::mutex m;
    return m;
}

// Creates `path` holding only the UTF-16LE byte-order mark; 0 or the error number.
int createBomOnly(const fs::path& path)
{
    // O_EXCL makes creation fail with EEXIST if the file appeared since the check, and Open
    // reports that case as an existing file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // A short write may not set errno, so EIO is returned then and a failure never reads as 0.
    int err = ::write(fd, "\xFF\xFE", 2) == 2 ? 0 : (errno ? errno : EIO);
    ::close(fd);
    return err;
}

} // namespace

CFileIni::CFileIni(fs::path path, std::string section)
    : path_(std::move(path)), section_(std::move(section))
{
}

int CFileIni::Open(const fs::path& path)
{
    path_ = path;
    // Taking the write lock keeps this creation from racing a write that creates the same file.
    std::lock_guard lock(writeMutex());
    std::error_code ec;
    if (fs::exists(path, ec))
        return 1;
    // Errors here are not returned; if the folder is still missing, open fails and its errno is
    // returned.
    fs::create_directories(path.parent_path(), ec);
    int err = createBomOnly(path);
    return err == EEXIST ? 1 : err;
}

void CFileIni::SetSection(std::string section)
{
    std::lock_guard lock(sectionMutex_);
    section_ = std::move(section);
}

std::string CFileIni::Section() const
{
    std::lock_guard lock(sectionMutex_);
    return section_;
}

std::string CFileIni::GetString(std::string_view key, std::string_view def) const
{
    auto section = Utf8ToUtf16(Section());
    auto key16 = Utf8ToUtf16(key);
    auto bytes = ReadWholeFile(path_);
    // Section or key names that are not valid UTF-8, or a missing or unreadable file, give def.
    if (!section || !key16 || !bytes)
        return std::string(def);
    auto value = FindIniValue(DecodeIni(*bytes).text, *section, *key16);
    if (!value || value->empty())
        return std::string(def);
    // Example: a 300-unit value is cut to 259 units, or to 258 when unit 259 is the first half of
    // a surrogate pair.
    if (value->size() > kMaxValueUnits) {
        value->resize(kMaxValueUnits);
        if (value->back() >= 0xD800 && value->back() <= 0xDBFF) // half a pair cannot be shown
            value->pop_back();
    }
    return Utf16ToUtf8Lossy(*value);
}

int CFileIni::GetInt(std::string_view key, int def) const
{
    std::string text = GetString(key, "");
    // "abc" gives 0, not def, because only missing or empty values fall back.
    return text.empty() ? def : ParseLeadingInt(text);
}

bool CFileIni::GetBool(std::string_view key) const
{
    std::string text = GetString(key, "");
    // "0" and "no" give false, "2" gives true, and a missing key gives true.
    return text.empty() || ParseLeadingInt(text) > 0;
}

bool CFileIni::WriteString(std::string_view key, std::string_view value) const
{
    auto section = Utf8ToUtf16(Section());
    auto key16 = Utf8ToUtf16(key);
    auto value16 = Utf8ToUtf16(value);
    // Checking before the lock means invalid input never touches the file.
    if (path_.empty() || !section || !key16 || !value16 || !IsIniSectionName(*section) ||
        !IsIniKeyName(*key16) || !IsIniValue(*value16))
        return false;

    std::lock_guard lock(writeMutex());
    IniDocument doc; // a missing file comes back as a new UTF-16LE one
    std::error_code ec;
    if (fs::exists(path_, ec)) {
        auto bytes = ReadWholeFile(path_);
        // An existing file that cannot be read fails the write instead of being replaced by a new
        // file holding only this key.
        if (!bytes)
            return false;
        doc = DecodeIni(*bytes);
    }
    SetIniValue(doc.text, *section, *key16, *value16);
    auto encoded = EncodeIni(doc);
    // Encoding fails for documents decoded with loss and for values the encoding cannot hold; the
    // file is then left unchanged.
    return encoded && ReplaceFileContents(path_, *encoded);
}

bool CFileIni::WriteInt(std::string_view key, int value) const
{
    return WriteString(key, std::to_string(value));
}

bool CFileIni::WriteBool(std::string_view key, bool value) const
{
    // "1" and "0" read back through GetBool as true and false.
    return WriteString(key, value ? "1" : "0");
}

int ParseLeadingInt(std::string_view text)
{
    std::size_t i = 0;
    // Blanks are space and the characters from tab through carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping once past INT_MAX+1 keeps value from overflowing on long digit strings. The
        // limit is INT_MAX+1, not INT_MAX, so that "-2147483648" still yields exactly INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    // For example, "99999999999" stops early and returns INT_MAX.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace pictavo
