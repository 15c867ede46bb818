// The output-folder check before a batch, and the drives it may propose instead.
#include "framework/Naming.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pictavo {
namespace {

// Removes at most one trailing '/' and keeps "/" alone: "/mnt/data/" becomes "/mnt/data".
std::string DropTrailingSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string JoinPath(const std::string& root, const std::string& name)
{
    return root.empty() || root.back() == '/' ? root + name : root + "/" + name;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Probes with a file of our own, created exclusively, so no file of the user is touched.
bool CanCreateFileIn(const std::string& folder)
{
    // mkstemp fills the six X's with a unique suffix and creates the file exclusively.
    std::string name = JoinPath(folder, ".pictavo-write-test-XXXXXX");
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

bool IsWritableFolder(const std::string& folder)
{
    // CreateFolderTree makes a missing folder, so the check itself can leave a new folder behind.
    return CreateFolderTree(folder) && IsDirectory(folder) && CanCreateFileIn(folder);
}

// A drive's "<root>/<product>" when it can hold output: a real folder of ours that is
// writable, or one that can be made. A folder the probe makes is removed again with rmdir, so
// the probe removes only what it made: nothing of a folder that someone else filled meanwhile.
bool UsableCandidate(const std::string& candidate)
{
    // A successful mkdir proves the folder can be made; rmdir removes it only while it is still
    // empty.
    if (::mkdir(candidate.c_str(), 0777) == 0) {
        ::rmdir(candidate.c_str());
        return true;
    }
    // Other errors, such as no permission or a missing parent, rule the drive out.
    if (errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false; // a link, a file, or another user's folder
    return CanCreateFileIn(candidate);
}

std::vector<std::string> SortByFreeSpace(const std::vector<std::string>& roots)
{
    // Each root's space is asked once; a root that cannot be asked scores 0 and sorts last, and
    // stable_sort keeps ties in their given order.
    std::vector<std::pair<std::string, std::uint64_t>> drives;
    for (const std::string& root : roots)
        drives.emplace_back(root, FreeSpaceOf(root));
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> sorted;
    for (const auto& drive : drives)
        sorted.push_back(drive.first);
    return sorted;
}

// The first drive, most free first, whose product folder can be used.
std::string FindProposal(const std::string& folder, const std::string& productName,
                         const std::vector<std::string>& roots)
{
    for (const std::string& root : SortByFreeSpace(roots)) {
        if (FreeSpaceOf(root) < kLowSpaceBytes)
            continue; // proposing a drive without room helps nobody
        const std::string candidate = JoinPath(DropTrailingSlash(root), productName);
        // The folder under check is never proposed in its own place.
        if (candidate != folder && UsableCandidate(candidate))
            return candidate;
    }
    return {};
}

std::string HomeFolder()
{
    // HOME when set and non-empty, otherwise the password entry of the real user id.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// /proc/self/mounts writes space, tab, newline and backslash as octal escapes.
std::string UnescapeMountPath(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "/media/my\040disk" becomes "/media/my disk", octal 040 being a space; a backslash
        // without three octal digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsLocalDiskType(const std::string& type)
{
    static const std::set<std::string> kSkipped = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
        "pstore", "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "fusectl", "configfs",
        "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "squashfs", "iso9660",
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "9p", "afs", "glusterfs", "sshfs", "selinuxfs"};
    if (kSkipped.count(type))
        return false;
    // Any type not listed, and not a "fuse." mount, counts as local.
    return type.rfind("fuse.", 0) != 0; // user-space mounts are mostly remote
}

bool IsSystemMountPoint(const std::string& dir)
{
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"}) {
        const std::string p = prefix;
        // Matched at a '/' boundary: "/dev/shm" is a system point, "/devices" is not.
        if (dir == p || dir.rfind(p + "/", 0) == 0)
            return true;
    }
    return false;
}

bool HasOption(const std::string& options, const std::string& option)
{
    // Only whole comma-separated items match: "rw" is found in "rw,relatime", while a read-only
    // "ro" line has none.
    std::istringstream in(options);
    for (std::string item; std::getline(in, item, ',');)
        if (item == option)
            return true;
    return false;
}

} // namespace

std::uint64_t FreeSpaceOf(const std::string& path)
{
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return 0;
    // f_bavail counts blocks free to unprivileged users; 25600 blocks of 4096 bytes give
    // 104857600, which is not below kLowSpaceBytes.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::vector<std::string> ListOutputDrives()
{
    std::vector<std::string> roots;
    // Home goes first, so the stable sort keeps it ahead of a mount with equal free space.
    if (const std::string home = HomeFolder(); !home.empty() && IsDirectory(home))
        roots.push_back(home);
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, dir, type, options;
        if (!(fields >> device >> dir >> type >> options))
            continue;
        dir = UnescapeMountPath(dir);
        if (!IsLocalDiskType(type) || !HasOption(options, "rw") || IsSystemMountPoint(dir))
            continue;
        // A mount point already listed, such as the home folder, or one this process cannot write
        // is skipped.
        if (std::find(roots.begin(), roots.end(), dir) != roots.end() || ::access(dir.c_str(), W_OK) != 0)
            continue;
        roots.push_back(dir);
    }
    return SortByFreeSpace(roots);
}

std::string CheckOutputFolder(const std::string& folder, const std::string& productName, SUIShareCustom& ask)
{
    return CheckOutputFolder(folder, productName, ask, ListOutputDrives());
}

std::string CheckOutputFolder(const std::string& folder, const std::string& productName, SUIShareCustom& ask,
                              const std::vector<std::string>& driveRoots)
{
    std::string result = folder;
    // The checks run on the folder without one trailing '/', while result keeps it as given.
    const std::string work = DropTrailingSlash(folder);
    const bool writable = IsWritableFolder(work);
    const bool lowSpace = FreeSpaceOf(work) < kLowSpaceBytes;
    // A proposal is sought only when a check fails; finding none leaves result equal to folder.
    if (!writable || lowSpace) {
        if (std::string proposal = FindProposal(work, productName, driveRoots); !proposal.empty())
            result = proposal;
    }

    using Choice = SUIShareCustom::Choice;
    // Without a proposal, a low-space folder is kept only on Continue; any other answer empties
    // the result and the batch does not start.
    if (result == folder) {
        if (lowSpace && ask.LowSpace(std::string()) != Choice::Continue)
            result.clear();
    } else if (writable) {
        switch (ask.LowSpace(result)) {
        case Choice::Continue: result = folder; break;
        case Choice::UseProposal: break;
        case Choice::Cancel: result.clear(); break;
        }
    } else if (ask.NotWritable(result) != Choice::UseProposal) {
        result.clear();
    }
    return result;
}

} // namespace pictavo
