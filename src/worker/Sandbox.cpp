/*
 * Sandboxes the worker in up to three layers: no-new-privileges, a Landlock ruleset and a seccomp
 * filter. ApplyLandlock asks the kernel's ABI version, handles only the rights that version knows,
 * then grants read beneath SandboxReadFolders, two devices, and every handled right beneath the
 * private folder. ApplySystemCallFilter allows all but a list of calls and refuses new processes.
 * EnterSandbox sets no-new-privileges first, because Landlock's restriction and the filter rely on
 * it, and SandboxReport records what held.
 */
#include "worker/Sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pictavo {
namespace {

// Landlock's file-system rights by the ABI that brought them (the headers may be older than
// the kernel).
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kTruncate = 1ULL << 14;

std::uint64_t HandledRights(int abi)
{
    // Bits 0 to 12. Example: ABI 3 gives 0x7FFF, ABI 4 adds nothing here, ABI 5 gives 0xFFFF.
    std::uint64_t rights = (1ULL << 13) - 1;  // ABI 1: execute .. make_sym
    if (abi >= 2)
        rights |= 1ULL << 13;  // refer
    if (abi >= 3)
        rights |= kTruncate;
    if (abi >= 5)
        rights |= 1ULL << 15;  // ioctl on devices
    return rights;
}

struct Ruleset {
    std::uint64_t handled_access_fs;
};

struct PathBeneath {
    std::uint64_t allowed_access;
    std::int32_t parent_fd;
} __attribute__((packed));

bool AddPath(int ruleset, const std::string& path, std::uint64_t rights, std::uint64_t handled)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;  // a folder this machine lacks
    struct stat st {};
    const bool isDir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    // A file takes only the rights of files.
    const std::uint64_t fileRights = kExecute | kWriteFile | kReadFile | kTruncate | (1ULL << 15);
    // Masking with `handled` matters: the kernel rejects a rule that grants a right the ruleset
    // does not handle, or a directory-only right on a file.
    PathBeneath rule{(isDir ? rights : rights & fileRights) & handled, fd};
    const long done = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
    return done == 0;
}

int ApplyLandlock(const std::string& privateFolder, const std::string& programFolder)
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    // Zero or an error means no Landlock, reported as ABI 0.
    if (abi <= 0)
        return 0;
    const std::uint64_t handled = HandledRights(static_cast<int>(abi));
    Ruleset attr{handled};
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0)
        return 0;
    const std::uint64_t read = kReadFile | kReadDir | kExecute;
    // A read folder that is missing or cannot be added is skipped; only the private folder's rule
    // decides success.
    for (const std::string& folder : SandboxReadFolders(programFolder))
        AddPath(ruleset, folder, read, handled);
    AddPath(ruleset, "/dev/null", kReadFile | kWriteFile, handled);
    AddPath(ruleset, "/dev/urandom", kReadFile, handled);
    bool ok = AddPath(ruleset, privateFolder, handled, handled);
    // On failure the ruleset is closed without being applied, so no Landlock restriction is in
    // force.
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok ? static_cast<int>(abi) : 0;
}

bool ApplySystemCallFilter()
{
    // Default allow: only the listed calls and the clone cases below are refused.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    int failed = 0;
    for (const char* name : {"execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv",
                             "process_vm_writev", "mount", "umount2", "pivot_root", "chroot", "setns", "unshare",
                             "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
                             "kexec_load", "kexec_file_load", "init_module", "finit_module", "delete_module",
                             "bpf", "perf_event_open", "keyctl", "add_key", "request_key", "userfaultfd",
                             "open_tree", "move_mount", "fsopen", "fsmount", "fsconfig", "fspick",
                             "mount_setattr", "personality", "io_uring_setup"}) {
        const int number = seccomp_syscall_resolve_name(name);
        // Names this libseccomp cannot resolve for the architecture are skipped.
        if (number != __NR_SCMP_ERROR)
            failed |= seccomp_rule_add(filter, refuse, number, 0);
    }
    // Threads only: a clone without CLONE_THREAD would be a new process. clone3 hides its flags
    // from the filter, so it is refused as unknown and the C library falls back to clone.
    failed |= seccomp_rule_add(filter, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    failed |= seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    const bool ok = failed == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

std::vector<std::string> SandboxReadFolders(const std::string& programFolder)
{
    // Reads beneath these stay possible after Landlock applies.
    std::vector<std::string> folders = {"/usr", "/etc", "/var/cache/fontconfig", "/sys/devices/system/cpu",
                                        "/proc/self", "/proc/meminfo", "/proc/cpuinfo"};
    if (!programFolder.empty())
        folders.push_back(programFolder);
    // fontconfig's cache of the user's own fonts.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        folders.push_back(std::string(cache) + "/fontconfig");
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.cache/fontconfig");
        folders.push_back(std::string(home) + "/.fonts");
        folders.push_back(std::string(home) + "/.local/share/fonts");
    }
    return folders;
}

SandboxReport EnterSandbox(const std::string& privateFolder, const std::string& programFolder)
{
    SandboxReport report;
    report.noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    report.landlockAbi = ApplyLandlock(privateFolder, programFolder);
    // Loaded only when no-new-privileges held; Landlock above does not depend on this check.
    report.systemCallFilter = report.noNewPrivileges && ApplySystemCallFilter();
    return report;
}

std::string SandboxReport::Text() const
{
    std::string text = "sandbox:";
    text += noNewPrivileges ? " no-new-privileges" : " (no-new-privileges failed)";
    text += systemCallFilter ? " seccomp" : " (no seccomp)";
    // Example: "sandbox: no-new-privileges seccomp landlock-abi-3".
    text += landlockAbi > 0 ? " landlock-abi-" + std::to_string(landlockAbi) : " (no landlock)";
    return text;
}

} // namespace pictavo
