// Private folders: the rule for a folder only this user can enter, and the folders of their
// own that processes sharing one folder work in.
#include "framework/Naming.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavo {
namespace {

// A folder of a process that is gone is kept this long: a process of another pid namespace
// sharing the folder looks gone from here.
constexpr std::int64_t kStaleSeconds = 10 * 60;
constexpr std::size_t kRandomLength = 16;

// Adds a slash only when `folder` lacks a trailing one: "/tmp" and "a" give "/tmp/a", "/tmp/" and
// "a" give "/tmp/a", and an empty folder gives "/a".
std::string Join(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Draws each of the 16 characters from the 62 letters and digits. The mutex serialises every
// thread's use of the one shared random_device. The result fits the part of the name that
// PidOfName checks.
std::string RandomName()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard<std::mutex> guard(lock);
    std::string name;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += kChars[device() % (sizeof kChars - 1)];
    return name;
}

// The pid in "<pid>-<16 letters and digits>"; 0 when the name has another form.
pid_t PidOfName(const std::string& name)
{
    // For example, "1234-" plus 16 letters has its dash at 4 and must be exactly 21 characters
    // long. A dash at 9 or less allows at most nine digits, so the value built below stays under
    // 10^9. A leading dash, a missing dash or a wrong length gives 0.
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || name.size() != dash + 1 + kRandomLength)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return 0;
    }
    return pid;
}

// Signal 0 only tests whether the process can be reached. Any error other than ESRCH, such as
// EPERM for another user's process, counts as running, so the folder is kept.
bool ProcessRuns(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// lstat does not follow a final symlink, so a link to a folder fails here. The folder must also
// belong to the effective user. `st` is filled for the caller, which reads st_mtime from it.
bool OwnedRealFolder(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Returns an empty list when the folder cannot be opened. Entries come in readdir order.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// This process's folders, by shared folder.
struct Own {
    std::mutex lock;
    std::map<std::string, std::string> folders;
    bool atExit = false;
};

Own& TheOwn()
{
    static Own* own = new Own; // outlives every static destructor that may still use it
    return *own;
}

// Registered with atexit by ProcessTempFolder. Deletes every folder still recorded and empties the
// map.
void RemoveAllOwn()
{
    Own& own = TheOwn();
    std::lock_guard<std::mutex> guard(own.lock);
    for (const auto& [shared, folder] : own.folders)
        DeleteFolderTree(folder);
    own.folders.clear();
}

} // namespace

// Strips a trailing slash before taking the parent, so "/a/b/" makes "/a" first. An existing
// folder is accepted. Opening with O_NOFOLLOW and O_DIRECTORY rejects a symlink in the last
// component. The ownership check and chmod both go through the same descriptor, so they act on the
// folder that was checked. Any group or other bits are cleared: 0755 becomes 0700. An empty path
// returns false.
bool EnsurePrivateFolder(const std::string& dir)
{
    if (dir.empty())
        return false;
    const std::string parent = FolderOf(dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);
    if (!parent.empty())
        CreateFolderTree(parent);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

// Returns the folder already recorded for `shared` while it is still an owned real folder.
// Otherwise it creates "<pid>-<random>" and records it. The lock is held throughout, so concurrent
// callers in this process get one folder. Returns empty if `shared` fails the check or creation
// fails.
std::string ProcessTempFolder(const std::string& shared)
{
    struct stat st {};
    if (!OwnedRealFolder(shared, st))
        return {};
    Own& own = TheOwn();
    std::lock_guard<std::mutex> guard(own.lock);
    if (auto it = own.folders.find(shared); it != own.folders.end()) {
        if (OwnedRealFolder(it->second, st))
            return it->second;
        own.folders.erase(it); // removed under us: make a new one
    }
    // Old folders of dead processes are swept each time a new folder is made.
    RemoveStaleProcessFolders(shared, kStaleSeconds);
    const std::string folder = Join(shared, std::to_string(::getpid()) + "-" + RandomName());
    // No EEXIST tolerance here. A name that already exists makes this call fail rather than take
    // over someone else's folder.
    if (::mkdir(folder.c_str(), 0700) != 0 || !OwnedRealFolder(folder, st))
        return {};
    own.folders[shared] = folder;
    if (!own.atExit) {
        own.atExit = true;
        std::atexit(RemoveAllOwn);
    }
    return folder;
}

void RemoveProcessTempFolder(const std::string& shared)
{
    Own& own = TheOwn();
    std::lock_guard<std::mutex> guard(own.lock);
    if (auto it = own.folders.find(shared); it != own.folders.end()) {
        DeleteFolderTree(it->second);
        own.folders.erase(it);
    }
}

// Skips names not of the pid form, this process's own pid, links, folders owned by others, and
// processes that still run. With a minimum age of 600, a folder last changed 601 s ago is deleted
// and one changed 599 s ago stays.
void RemoveStaleProcessFolders(const std::string& shared, std::int64_t minAgeSeconds)
{
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const std::string& name : Names(shared)) {
        const pid_t pid = PidOfName(name);
        const std::string path = Join(shared, name);
        struct stat st {};
        if (pid <= 0 || pid == ::getpid() || !OwnedRealFolder(path, st) || ProcessRuns(pid))
            continue;
        if (now - static_cast<std::int64_t>(st.st_mtime) >= minAgeSeconds)
            DeleteFolderTree(path);
    }
}

// First deletes this process's folder, then other processes' stale folders, then every entry that
// is not a folder. Folders of running or recently active processes survive.
void ClearSharedTempFolder(const std::string& shared)
{
    struct stat st {};
    if (!OwnedRealFolder(shared, st))
        return;
    RemoveProcessTempFolder(shared);
    RemoveStaleProcessFolders(shared, kStaleSeconds);
    for (const std::string& name : Names(shared)) {
        const std::string path = Join(shared, name);
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(path.c_str()); // hand-off files; a link goes, not what it points to
    }
}

} // namespace pictavo
