/*
 * Builds output folders and file names on disk and takes UTF-8 paths apart as strings. Folders are
 * made one level at a time with mkdir, and CreateFolderTree runs under one process-wide mutex.
 * Unique names come from ClaimUniqueName offering stem, stem(1), stem(2)... to a claim callback;
 * MakeUniqueFile's callback reserves a name by creating it exclusively. The path splitters cut at
 * the last '/' and at the dot ExtensionDot finds.
 */
#include "framework/Naming.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Highest n of the "(n)" suffixes tried for one name.
constexpr int kMaxSuffix = 65534;

// Function-local static, built on first use; it guards only CreateFolderTree.
std::mutex& FolderTreeLock()
{
    static std::mutex lock;
    return lock;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so even a dangling link counts as present.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates one level; an existing directory counts as success.
bool MakeOneLevel(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // A folder made meanwhile by someone else still counts as success; a file in its place does
    // not.
    return errno == EEXIST && IsDirectory(path);
}

// Start of the extension's dot in `name`, or npos. As file managers find it: the last dot,
// unless a space follows it.
std::size_t ExtensionDot(const std::string& name)
{
    // "a.tar.gz" gives the dot before "gz"; "v1.2 final" gives npos, since the later space resets
    // it; ".bashrc" gives 0, so its title is empty.
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.')
            dot = i;
        else if (name[i] == ' ')
            dot = std::string::npos;
    }
    return dot;
}

std::string CandidateName(const std::string& stem, int n, const std::string& ext)
{
    std::string name = stem;
    if (n > 0)
        name += "(" + std::to_string(n) + ")";
    if (!ext.empty())
        name += "." + ext;
    return name;
}

bool FitsLimits(const std::string& prefix, const std::string& name)
{
    // The path must stay strictly below kMaxPathBytes, as that limit counts the terminator.
    return !name.empty() && name.size() <= kMaxNameBytes && prefix.size() + name.size() < kMaxPathBytes;
}

} // namespace

bool CreateFolderTree(const std::string& path)
{
    if (path.empty() || path.size() >= kMaxPathBytes)
        return false;
    std::lock_guard<std::mutex> guard(FolderTreeLock());
    // Each prefix ending just before a '/' is one level; the root and a '/' right after another
    // '/' are skipped. "/a//b/c" makes "/a", "/a//b", then "/a//b/c" below.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' || path[i - 1] == '/')
            continue;
        const std::string level = path.substr(0, i);
        if (!Exists(level) && !MakeOneLevel(level))
            return false;
    }
    if (IsDirectory(path))
        return true;
    return MakeOneLevel(path);
}

std::string MakeFolderForName(const std::string& baseIn)
{
    std::string base = baseIn;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty())
        return {};
    std::string candidate = base;
    // Only a non-folder entry moves on to the next name; an existing folder ends the loop and is
    // reused through MakeOneLevel's EEXIST case. Suffixes start at (0).
    for (int n = 0; Exists(candidate) && !IsDirectory(candidate); ++n) {
        if (n > kMaxSuffix)
            return {};
        candidate = base + "(" + std::to_string(n) + ")";
    }
    // One byte is kept for the '/' added on return.
    if (candidate.size() + 1 >= kMaxPathBytes || !MakeOneLevel(candidate))
        return {};
    return candidate + "/";
}

std::string ClaimUniqueName(const std::string& folder, const std::string& stem, const std::string& ext,
                            const std::function<NameClaim(const std::string&)>& claim)
{
    // A stem or extension with a '/' would reach into another folder.
    if (stem.find('/') != std::string::npos || ext.find('/') != std::string::npos)
        return {};
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    // n = 0 is the bare stem.ext. Failing the limits ends the search, as later names only grow
    // longer.
    for (int n = 0; n <= kMaxSuffix; ++n) {
        const std::string name = CandidateName(stem, n, ext);
        if (!FitsLimits(prefix, name))
            return {};
        const std::string candidate = prefix + name;
        switch (claim(candidate)) {
        case NameClaim::Claimed:
            return candidate;
        case NameClaim::Taken:
            continue;
        case NameClaim::Failed:
            return {}; // the folder itself is the problem; other names will not help
        }
    }
    return {};
}

std::string MakeUniqueFile(const std::string& folder, const std::string& stem, const std::string& ext)
{
    return ClaimUniqueName(folder, stem, ext, [](const std::string& candidate) {
        // O_EXCL lets only one caller create a given name; EEXIST moves on to the next name, any
        // other error stops the search.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno == EEXIST ? NameClaim::Taken : NameClaim::Failed;
        ::close(fd);
        struct stat st {};
        // The new entry must still be a regular file under lstat to count as claimed.
        if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return NameClaim::Failed;
        return NameClaim::Claimed;
    });
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return {};
    return path.substr(0, slash + 1);
}

std::string TitleOf(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtensionOf(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::uint64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string FormatFileSize(std::uint64_t bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    std::uint64_t rest = 0;
    // The tenth comes from the last remainder: 1536 bytes leave rest 512 and bytes 1, and 512/102
    // = 5, so "1.5 KB". The cap of 9 covers rest 1020 to 1023, where the quotient is 10.
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        rest = bytes % 1024;
        bytes /= 1024;
        ++unit;
    }
    const std::uint64_t tenth = rest / 102 > 9 ? 9 : rest / 102;
    return std::to_string(bytes) + "." + std::to_string(tenth) + " " + kUnits[unit];
}

bool DeleteFolderTree(const std::string& folder)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is refused, not emptied through.
    const auto st = fs::symlink_status(folder, ec);
    if (ec || !fs::is_directory(st))
        return false;
    // Listing first makes an unreadable folder answer false before anything is removed.
    fs::directory_iterator probe(folder, ec);
    if (ec)
        return false;
    fs::remove_all(folder, ec);
    return !ec;
}

void CleanMagickTemp(const std::string& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("magick-", 0) != 0)
            continue;
        std::error_code typeError;
        // is_directory follows links, so real folders are kept while a link to a folder is removed
        // as a link.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

} // namespace pictavo
