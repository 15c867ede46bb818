/*
 * Creates scratch folders under the system temp folder, falling back to /tmp. MakeScratchFolder
 * names each "prefix + pid + '-'" plus six mkdtemp characters. RemoveStaleScratchFolders scans the
 * temp folder once per prefix per process. It deletes folders of that prefix whose pid no longer
 * runs and whose mtime is over ten minutes old.
 */
#include "framework/ScratchFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

// A left-over folder is only removed when it has not changed for this long.
constexpr std::chrono::minutes kStaleAge{10};

fs::path TempBase()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// The pid in "<prefix><pid>-XXXXXX"; 0 when the name is not of `prefix`.
pid_t FolderPid(const std::string& name, const std::string& prefix)
{
    if (name.rfind(prefix, 0) != 0)
        return 0;
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    return (errno == 0 && end != digits && *end == '-' && pid > 0 && pid < (1L << 22)) ? static_cast<pid_t>(pid) : 0;
}

bool IsStale(const fs::directory_entry& entry, const std::string& prefix)
{
    const pid_t pid = FolderPid(entry.path().filename().string(), prefix);
    struct stat st {};
    // Skips this process's pid, links (through lstat) and folders owned by another real user.
    if (pid == 0 || pid == ::getpid() || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
        return false;
    // EPERM counts as running, so such a folder is kept.
    if (::kill(pid, 0) == 0 || errno != ESRCH)
        return false;
    const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
    return age > kStaleAge;
}

} // namespace

std::string MakeScratchFolder(const std::string& prefix)
{
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700. On failure the
    // result is empty.
    std::string pattern = (TempBase() / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void RemoveStaleScratchFolders(const std::string& prefix)
{
    static std::mutex lock;
    static std::set<std::string> done;
    {
        std::lock_guard guard(lock);
        // A repeated prefix fails the insert and returns without scanning. The lock covers only
        // the set; the scan itself runs unlocked.
        if (!done.insert(prefix).second)
            return;
    }
    std::error_code ec;
    // Errors are only stored in `ec`: an unreadable temp folder yields no entries, and a failed
    // removal is skipped.
    for (const auto& entry : fs::directory_iterator(TempBase(), ec))
        if (IsStale(entry, prefix))
            fs::remove_all(entry.path(), ec);
}

} // namespace pictavo
