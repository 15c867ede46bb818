/*
 * Starts and supervises child programs. Start checks the spec, then builds the pointers, /dev/null
 * and the pipes before fork. The child sets its group, death signal, signals, limits and
 * descriptors, then execs; any failure sends errno back through a close-on-exec status pipe.
 * Afterwards Pump reads the output pipes. TryReap, Kill and Wait reap the child once, keep its
 * status and kill its whole group.
 */
#include "framework/Supervisor.h"

#include "framework/ExecArgs.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pictavo {
namespace {

constexpr int kMaxFiles = 16;

// Plain data prepared before fork, so the child reads it without allocating.
struct Setup {
    pid_t parent;
    int from[3 + kMaxFiles];  // stdin, stdout, stderr, then the files
    int count;
    int status;               // write end: errno when exec fails
    rlimit memory;
    int memoryResource;
    rlimit cpu;
    rlimit files;
    bool limitMemory, limitCpu, limitFiles;
    const char* program;
    char* const* argv;
    char* const* envp;
};

// Sends errno as an int through the status pipe, then uses _exit so no exit handlers run in the
// child.
[[noreturn]] void Fail(int status)
{
    int error = errno;
    (void)!::write(status, &error, sizeof error);
    ::_exit(127);
}

// In the child between fork and exec: async-signal-safe calls only, nothing allocated.
[[noreturn]] void ExecChild(Setup& s)
{
    ::setpgid(0, 0);
    // Dies with the thread that started it; if that is gone already, do not start at all.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, getppid no longer matches and the child exits.
    if (::getppid() != s.parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0 ||
        (s.limitMemory && ::setrlimit(static_cast<__rlimit_resource>(s.memoryResource), &s.memory) != 0) ||
        (s.limitCpu && ::setrlimit(RLIMIT_CPU, &s.cpu) != 0) ||
        (s.limitFiles && ::setrlimit(RLIMIT_NOFILE, &s.files) != 0))
        Fail(s.status);
    // Every source first above the targets, so that no dup2 overwrites a source still needed.
    const int free = s.count;
    if ((s.status = ::fcntl(s.status, F_DUPFD_CLOEXEC, free + s.count)) < 0)
        ::_exit(127);
    for (int i = 0; i < s.count; ++i)
        if ((s.from[i] = ::fcntl(s.from[i], F_DUPFD_CLOEXEC, free)) < 0)
            Fail(s.status);
    // dup2 clears close-on-exec on the targets, so 0..count-1 survive exec while the copies above
    // them do not.
    for (int i = 0; i < s.count; ++i)
        if (::dup2(s.from[i], i) < 0)
            Fail(s.status);
    // Nothing else of the program's reaches the child; the status pipe closes on exec.
    ::close_range(static_cast<unsigned>(s.count), ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(s.program, s.argv, s.envp);
    Fail(s.status);
}

// An entry whose name appears in `set` is dropped, since `set` adds its own value. Otherwise only
// the listed prefixes pass: "LC_ALL=C" matches "LC_", while "HOMEDIR=x" does not match "HOME=".
bool Kept(const std::string& entry, const std::vector<std::pair<std::string, std::string>>& set)
{
    for (const auto& [name, value] : set)
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return false;
    static const char* const kKept[] = {"HOME=", "LANG=", "LANGUAGE=", "LC_", "TZ=", "PATH=", "USER=",
                                        "LOGNAME=", "XDG_", "PICTAVO_DEBUG=", "ASAN_OPTIONS=",
                                        "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "MAGICK_THREAD_LIMIT="};
    for (const char* prefix : kKept)
        if (entry.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

// Keeps the environment's order, then appends the `set` entries in their own order.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        if (Kept(*entry, set))
            entries.emplace_back(*entry);
    for (const auto& [name, value] : set)
        entries.push_back(name + "=" + value);
    return entries;
}

// Exit 3 gives 3; a kill by signal 9 gives 137; any other status gives 127.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127;
}

CSupervisedChild::~CSupervisedChild()
{
    Kill();
    CloseFd(streams_[0]);
    CloseFd(streams_[1]);
}

// `bytes` counts each argument plus its terminator: {"a","bc"} is 5. A started object is refused
// even after it has been reaped. The access check tells a missing program apart from other
// failures before forking.
int CSupervisedChild::Start(const ChildSpec& spec)
{
    std::size_t bytes = 0;
    for (const std::string& arg : spec.argv)
        bytes += arg.size() + 1;
    if (pid_ > 0 || spec.argv.empty() || spec.files.size() > kMaxFiles || bytes >= kMaxCommandLineBytes)
        return kChildStartFailed;
    if (::access(spec.program.c_str(), X_OK) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kChildNotFound : kChildStartFailed;
    // Everything the child needs is built before fork: it may not allocate afterwards.
    std::vector<std::string> args = spec.argv;
    std::vector<std::string> env = spec.env;
    std::vector<char*> argp = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(env);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int status[2] = {-1, -1};
    const bool separate = spec.output == ChildOutput::Separate;
    const bool piped = spec.output == ChildOutput::Separate || spec.output == ChildOutput::Merged;
    auto closeAll = [&] {
        for (int* fd : {&devnull, &out[0], &out[1], &err[0], &err[1], &status[0], &status[1]})
            CloseFd(*fd);
    };
    if (devnull < 0 || ::pipe2(status, O_CLOEXEC) != 0 || (piped && ::pipe2(out, O_CLOEXEC) != 0) ||
        (separate && ::pipe2(err, O_CLOEXEC) != 0)) {
        closeAll();
        return kChildStartFailed;
    }
    Setup s{};
    s.parent = ::getpid();
    s.from[0] = devnull;
    s.from[1] = piped ? out[1] : devnull;
    // Separate gives stderr its own pipe, Inherited keeps the program's stderr, and Merged and
    // Closed share stdout's descriptor.
    s.from[2] = separate ? err[1] : spec.output == ChildOutput::Inherited ? STDERR_FILENO : s.from[1];
    s.count = 3 + static_cast<int>(spec.files.size());
    for (std::size_t i = 0; i < spec.files.size(); ++i)
        s.from[3 + i] = spec.files[i];
    s.status = status[1];
    const ChildLimits& l = spec.limits;
    s.limitMemory = l.memoryBytes > 0;
    s.memory = {l.memoryBytes, l.memoryBytes};
    s.memoryResource = l.dataOnly ? RLIMIT_DATA : RLIMIT_AS;
    s.limitCpu = l.cpuSeconds > 0;
    // The hard CPU limit is 5 s above the soft one: SIGXCPU comes first, then the kill.
    s.cpu = {l.cpuSeconds, l.cpuSeconds + 5};
    s.limitFiles = l.openFiles > 0;
    s.files = {l.openFiles, l.openFiles};
    s.program = spec.program.c_str();
    s.argv = argp.data();
    s.envp = envp.data();
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecChild(s);
    // The parent drops the child's ends. Output reads then reach end of file when the child exits,
    // and the status read returns 0 once exec closes the pipe.
    for (int* fd : {&devnull, &out[1], &err[1], &status[1]})
        CloseFd(*fd);
    if (pid < 0) {
        closeAll();
        return kChildStartFailed;
    }
    // Also here, so that a kill of the group right away cannot miss it.
    ::setpgid(pid, pid);
    pid_ = pid;
    reaped_ = false;
    int error = 0;
    ssize_t got;
    // Blocks until exec closes the pipe (0 bytes) or Fail writes an errno (more than 0 bytes).
    do {
        got = ::read(status[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    CloseFd(status[0]);
    streams_[0] = out[0];
    streams_[1] = err[0];
    // The failed child is killed and reaped, and pid_ returns to -1 so Start may be called again.
    if (got > 0) {
        Kill();
        CloseFd(streams_[0]);
        CloseFd(streams_[1]);
        pid_ = -1;
        return error == ENOENT || error == ENOTDIR ? kChildNotFound : kChildStartFailed;
    }
    // Non-blocking, so a read with nothing waiting returns EAGAIN instead of stalling Pump.
    for (int fd : streams_)
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return kChildStarted;
}

// With no streams left it only sleeps and returns false. A timeout or poll error returns true
// without reading. A stream closes on end of file or on a hard read error.
bool CSupervisedChild::Pump(int milliseconds, std::vector<Chunk>& chunks)
{
    chunks.clear();
    pollfd fds[2];
    int index[2];
    int count = 0;
    for (int i = 0; i < 2; ++i)
        if (streams_[i] >= 0) {
            index[count] = i;
            fds[count++] = pollfd{streams_[i], POLLIN, 0};
        }
    if (count == 0) {
        ::poll(nullptr, 0, milliseconds);
        return false;
    }
    if (::poll(fds, static_cast<nfds_t>(count), milliseconds) <= 0)
        return true;
    for (int k = 0; k < count; ++k)
        if (fds[k].revents != 0 && !ReadStream(index[k], chunks))
            CloseFd(streams_[index[k]]);
    return streams_[0] >= 0 || streams_[1] >= 0;
}

// Reads up to 64 KiB into this stream's buffer. The chunk views that buffer, so it stays valid
// only until the next read. Index 1 is stderr.
bool CSupervisedChild::ReadStream(int index, std::vector<Chunk>& chunks)
{
    std::string& buffer = buffers_[index];
    buffer.resize(1 << 16);
    const ssize_t got = ::read(streams_[index], buffer.data(), buffer.size());
    if (got > 0) {
        buffer.resize(static_cast<std::size_t>(got));
        chunks.push_back({index == 1, buffer});
        return true;
    }
    buffer.clear();
    return got < 0 && (errno == EAGAIN || errno == EINTR);
}

// Never blocks. After reaping, the stored status is returned again, and the group is killed so
// descendants end too.
bool CSupervisedChild::TryReap(int& status)
{
    if (pid_ <= 0)
        return false;
    if (reaped_) {
        status = status_;
        return true;
    }
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    if (done < 0)
        status = W_EXITCODE(127, 0);  // someone else reaped it: the outcome is unknown
    // Whatever it started goes with it.
    ::kill(-pid_, SIGKILL);
    reaped_ = true;
    status_ = status;
    return true;
}

// Signals both the group and the child itself, then reaps it with a blocking Wait.
void CSupervisedChild::Kill()
{
    if (pid_ <= 0 || reaped_)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Wait();
}

// Without a child it returns the stored status, 0 if none was ever started. A failed waitpid
// records exit code 127.
int CSupervisedChild::Wait()
{
    if (pid_ <= 0)
        return status_;
    if (!reaped_) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid_, &status, 0);
        } while (done < 0 && errno == EINTR);
        status_ = done < 0 ? W_EXITCODE(127, 0) : status;
        ::kill(-pid_, SIGKILL);
        reaped_ = true;
    }
    return status_;
}

} // namespace pictavo
