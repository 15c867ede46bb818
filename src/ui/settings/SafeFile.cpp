/*
 * Reads whole files and replaces them by writing a hidden temporary in the target's folder with
 * WriteAllTo, syncing it and renaming it over the target; the temporary is removed on any failure.
 */
#include "ui/settings/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

fs::path resolveLinks(const fs::path& path)
{
    std::error_code ec;
    // Only a path that is itself a link is resolved; on any error the path is used as given.
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return path;
    fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target;
}

} // namespace

bool WriteAllTo(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}


std::optional<std::string> ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool ReplaceFileContents(const fs::path& path, std::string_view bytes)
{
    const fs::path target = resolveLinks(path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // The temporary sits beside the target so the rename stays on one file system; mkostemp fills
    // the six X's and creates it with mode 0600.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    // When stat fails (no file yet) the temporary keeps 0600; otherwise the old permission bits
    // are copied. The sync comes before the rename so the new name points at bytes already on
    // disk.
    bool ok = (::stat(target.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0) &&
              WriteAllTo(fd, bytes) && ::fsync(fd) == 0;
    // Close runs even after a failed write, and its own failure also fails the call.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace pictavo
