#include "pdfcompress/GsProcess.h"

#include "framework/ExecArgs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pictavo {

namespace {

constexpr int kFirstChildFile = 3;
constexpr const char* kFolderPrefix = "pictavo-gs-";
// A left-over folder is only removed when it has not changed for this long.
constexpr std::chrono::minutes kStaleAge{10};

// Variables that would change what the program does behind our arguments, and the temporary
// folder, which is the run's own.
bool Dropped(std::string_view entry)
{
    for (std::string_view name : {"GS_OPTIONS=", "GS_DEVICE=", "TMPDIR=", "TEMP=", "TMP="})
        if (entry.substr(0, name.size()) == name)
            return true;
    return false;
}

std::vector<std::string> ChildEnvironment(const std::string& tempFolder)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!Dropped(*entry))
            entries.emplace_back(*entry);
    for (const char* name : {"TMPDIR=", "TEMP=", "TMP="})
        entries.push_back(name + tempFolder);
    return entries;
}

struct ChildSetup {
    pid_t parent;
    int input;     // /dev/null
    int output[2]; // write ends for stdout, stderr
    const int* files;
    int fileCount;
    rlimit memory;
    rlimit cpu;
    char* const* argv;
    char* const* envp;
};

// In the child between fork and exec: async-signal-safe calls only, nothing allocated.
[[noreturn]] void ExecChild(const ChildSetup& s)
{
    ::setpgid(0, 0);
    // Dies with the thread that started it; if that is gone already, do not start at all.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != s.parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_AS, &s.memory) != 0 || ::setrlimit(RLIMIT_CPU, &s.cpu) != 0 ||
        ::setrlimit(RLIMIT_CORE, &noCore) != 0)
        ::_exit(127);
    // Every source first above the targets, so that no dup2 overwrites a source still needed.
    const int free = kFirstChildFile + s.fileCount;
    int from[3 + 16];
    const int count = 3 + s.fileCount;
    from[0] = s.input;
    from[1] = s.output[0];
    from[2] = s.output[1];
    for (int i = 0; i < s.fileCount; ++i)
        from[3 + i] = s.files[i];
    for (int i = 0; i < count; ++i)
        if ((from[i] = ::fcntl(from[i], F_DUPFD, free)) < 0)
            ::_exit(127);
    for (int i = 0; i < count; ++i)
        if (::dup2(from[i], i) < 0)
            ::_exit(127);
    // Nothing else of the program's reaches the child.
    ::close_range(static_cast<unsigned>(free), ~0U, 0);
    ::execve(kGsProgram, s.argv, s.envp);
    ::_exit(127);
}

std::string MakeTempFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// The pid in "pictavo-gs-<pid>-XXXXXX"; 0 when the name is not ours.
pid_t FolderPid(const std::string& name)
{
    if (name.rfind(kFolderPrefix, 0) != 0)
        return 0;
    const char* digits = name.c_str() + std::strlen(kFolderPrefix);
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    return (end != digits && *end == '-' && pid > 0) ? static_cast<pid_t>(pid) : 0;
}

bool IsStale(const std::filesystem::directory_entry& entry)
{
    const pid_t pid = FolderPid(entry.path().filename().string());
    struct stat st {};
    if (pid == 0 || pid == ::getpid() || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
        return false;
    if (::kill(pid, 0) == 0 || errno != ESRCH)
        return false;
    const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
    return age > kStaleAge;
}

} // namespace

void RemoveStaleGsFolders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(base, ec))
            if (IsStale(entry))
                std::filesystem::remove_all(entry.path(), ec);
    });
}

std::string CGsProcess::ChildPath(std::size_t index)
{
    return "/dev/fd/" + std::to_string(kFirstChildFile + index);
}

CGsProcess::~CGsProcess()
{
    Kill();
    CloseStreams();
    RemoveTempFolder();
}

bool CGsProcess::Start(const std::vector<std::string>& argv, const std::vector<int>& files, const GsLimits& limits)
{
    if (pid_ > 0 || argv.empty() || files.size() > 16 || ::access(kGsProgram, X_OK) != 0)
        return false;
    RemoveStaleGsFolders();
    tempFolder_ = MakeTempFolder();
    if (tempFolder_.empty())
        return false;
    // Everything the child needs is built before fork: it may not allocate afterwards.
    std::vector<std::string> args = argv;
    std::vector<std::string> envTexts = ChildEnvironment(tempFolder_);
    std::vector<char*> argp = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(envTexts);
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (input < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int* fd : {&input, &out[0], &out[1], &err[0], &err[1]})
            CloseFd(*fd);
        return false;
    }
    const ChildSetup setup{::getpid(),
                           input,
                           {out[1], err[1]},
                           files.data(),
                           static_cast<int>(files.size()),
                           {limits.memoryBytes, limits.memoryBytes},
                           {limits.cpuSeconds, limits.cpuSeconds},
                           argp.data(),
                           envp.data()};
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecChild(setup);
    for (int* fd : {&input, &out[1], &err[1]})
        CloseFd(*fd);
    if (pid < 0) {
        CloseFd(out[0]);
        CloseFd(err[0]);
        return false;
    }
    // Also here, so that a kill of the group right away cannot miss it.
    ::setpgid(pid, pid);
    pid_ = pid;
    reaped_ = false;
    streams_[0] = out[0];
    streams_[1] = err[0];
    for (int fd : streams_)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool CGsProcess::Pump(int milliseconds, std::vector<Chunk>& chunks)
{
    chunks.clear();
    pollfd fds[2];
    int count = 0;
    for (int fd : streams_)
        if (fd >= 0)
            fds[count++] = pollfd{fd, POLLIN, 0};
    if (count == 0) {
        ::poll(nullptr, 0, milliseconds);
        return false;
    }
    if (::poll(fds, static_cast<nfds_t>(count), milliseconds) <= 0)
        return true;
    for (int i = 0; i < 2; ++i)
        if (streams_[i] >= 0 && !ReadStream(i, chunks))
            CloseFd(streams_[i]);
    return streams_[0] >= 0 || streams_[1] >= 0;
}

// Reads what is waiting; false when the stream has ended (or failed).
bool CGsProcess::ReadStream(int index, std::vector<Chunk>& chunks)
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

bool CGsProcess::TryReap(int& status)
{
    if (pid_ <= 0 || reaped_)
        return false;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    if (done < 0)
        status = W_EXITCODE(127, 0); // someone else reaped it: the outcome is unknown
    reaped_ = true;
    return true;
}

void CGsProcess::Kill()
{
    if (pid_ <= 0 || reaped_)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void CGsProcess::CloseStreams()
{
    CloseFd(streams_[0]);
    CloseFd(streams_[1]);
}

void CGsProcess::RemoveTempFolder()
{
    if (tempFolder_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(tempFolder_, ec);
    tempFolder_.clear();
}

} // namespace pictavo
