#include "shellext/ShellPaths.h"

#include "shellext/ShellCommands.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

bool isExecutableFile(const fs::path& p)
{
    struct stat st {};
    // stat follows links, so a link to a regular executable file counts; access checks the execute
    // permission for the real user.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a hex digit, which FileUriToPath treats as a broken escape.
    return -1;
}

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF give 0: they are continuation bytes or start only
    // overlong or out-of-range forms.
    std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // Also 0 when the sequence would run past the end of text.
    if (len == 0 || i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) || (c == 0xF0 && b(i + 1) < 0x90) ||
        (c == 0xF4 && b(i + 1) > 0x8F))
        return 0;
    return len;
}

} // namespace

std::string AbsolutePath(const std::string& path)
{
    // An empty path comes back empty instead of becoming the working folder.
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec || cwd.empty())
        return path;
    std::string joined = cwd.string();
    std::size_t from = 0;
    // The <= lets the last component, after the final slash or with no slash at all, be handled; a
    // trailing slash yields an empty part that is skipped. Example: cwd /home/u and path ./a//b/
    // give /home/u/a/b.
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string_view part(path.data() + from, slash - from);
        if (!part.empty() && part != ".")
            joined += (joined.back() == '/' ? "" : "/") + std::string(part);
        from = slash + 1;
    }
    return joined;
}

fs::path HelperFolder()
{
    std::error_code ec;
    // Read through Linux's /proc, so this is empty when that link cannot be read.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty() || !self.is_absolute())
        return {};
    return self.parent_path();
}

fs::path FindProgram(const fs::path& helperFolder)
{
    if (helperFolder.empty())
        return {};
    // The installed place is tried first; lexically_normal folds the "..", so /opt/p/bin/../app/x
    // becomes /opt/p/app/x without touching the file system.
    for (const fs::path& candidate : {helperFolder / kProgramName, helperFolder / ".." / "app" / kProgramName}) {
        fs::path p = candidate.lexically_normal();
        if (isExecutableFile(p))
            return p;
    }
    return {};
}

std::optional<std::string> FileUriToPath(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if ((uri[i] | 0x20) != scheme[i] && uri[i] != scheme[i])
            return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string_view encoded = rest.substr(slash);
    // A query or fragment marker anywhere in the path, even a literal one, rejects the URI; an
    // escaped %3F or %23 decodes to a plain byte instead.
    if (encoded.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Two characters must follow '%': "/a%4" fails, "/a%41" decodes to "/aA".
        if (i + 2 >= encoded.size())
            return std::nullopt;
        int hi = hexValue(encoded[i + 1]), lo = hexValue(encoded[i + 2]);
        // %00 is refused, so no NUL byte comes from an escape.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

bool IsValidUtf8(std::string_view text)
{
    // An empty text counts as valid.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8SequenceAt(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string PrintablePath(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8SequenceAt(text, i);
        // Each rejected byte is escaped alone and scanning resumes at the next byte, so a cut-off
        // sequence such as 0xC3 followed by 'a' prints as \xC3a.
        if (n == 0) {
            const auto c = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            i += 1;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace pictavo
