/*
 * Starts the loading screen as a child process and talks to it over a Unix-domain socket. The
 * constructor listens at once, so the socket exists before the child is launched. Start forks and
 * execs the program with the socket path and this process's id, learns through a close-on-exec
 * pipe whether exec failed, then polls for the greeting. SetState and SetProgress send lines
 * without blocking, and Finish sends "exit:", waits on a process descriptor and kills a screen
 * that is still running. Reap and EndChild set pid_ back to -1 once the child has been collected.
 */
#include "app/SplashLink.h"

#include "app/RuntimeFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <thread>

namespace pictavo {
namespace {

// Uses Qt's application folder when a QCoreApplication exists, and the folder of /proc/self/exe
// otherwise; if the link can't be read, the result is an empty path.
std::filesystem::path ProgramFolder()
{
    if (QCoreApplication::instance())
        return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

int Listen(const std::filesystem::path& path)
{
    sockaddr_un addr{};
    const std::string p = path.string();
    // The path must fit in sun_path with its terminator, so an empty or too long path gives -1 and
    // no socket.
    if (p.empty() || p.size() >= sizeof(addr.sun_path))
        return -1;
    // Non-blocking, so the accept4 in WaitForGreeting returns at once while nobody has connected.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    ::unlink(p.c_str());
    // The stale socket file is unlinked just before this, because bind fails on a path that
    // already exists. A backlog of 1 is enough for the one screen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the child through a process descriptor; false on time-out.
bool WaitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    // A process descriptor becomes readable when the process exits, so poll returning more than 0
    // means the child ended; without pidfd_open this answers false at once.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return false;
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (r < 0 && errno == EINTR);
    ::close(pidfd);
    return r > 0;
}

} // namespace

SplashLink& SplashLink::Instance()
{
    // Built on the first call. With no runtime folder the socket path is empty, Listen gives -1,
    // and Start then returns kStartFailed.
    static SplashLink link(ProgramFolder() / kProgramName, RuntimeFolder().empty()
                                                              ? std::filesystem::path()
                                                              : RuntimeFolder() / "loading.sock");
    return link;
}

SplashLink::SplashLink(std::filesystem::path program, std::filesystem::path socketPath)
    : program_(std::move(program)), socketPath_(std::move(socketPath))
{
    listenFd_ = Listen(socketPath_);
}

SplashLink::~SplashLink()
{
    EndChild();
    if (clientFd_ >= 0)
        ::close(clientFd_);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
}

int SplashLink::Start()
{
    // Kept as a member because argv below points into these strings, which must live until execv.
    commandLine_ = {program_.string(), "--pipename", socketPath_.string(), "--pid", std::to_string(::getpid()),
                    "--resoure_dir", "loading_uires"};
    std::size_t length = 0;
    for (const std::string& arg : commandLine_)
        length += arg.size() + 1;
    // Each argument counts one extra byte for its separator. A second Start while a child is still
    // recorded is refused.
    if (length >= kMaxCommandLine || listenFd_ < 0 || pid_ > 0)
        return kStartFailed;
    if (::access(program_.c_str(), F_OK) != 0)
        return kProgramMissing;

    std::vector<char*> argv;
    for (std::string& arg : commandLine_)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int errPipe[2];
    // Close-on-exec: a successful exec closes the child's write end, so the parent reads
    // end-of-file; a failed exec writes errno instead.
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return kStartFailed;
    // Taken before fork so the child can see if the parent died before the death signal was armed.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return kStartFailed;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The screen ends with this process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent already died, no death signal would ever come, so the child gives up.
        if (::getppid() != parent)
            ::_exit(1);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        const int err = errno;
        [[maybe_unused]] auto n = ::write(errPipe[1], &err, sizeof(err));
        ::_exit(127);
    }
    ::close(errPipe[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(errPipe[0], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    ::close(errPipe[0]);
    // Set even when exec failed, so that Reap(true) can collect the child that exits with 127.
    pid_ = pid;
    exitStatus_ = -1;
    greeted_ = false;
    if (n == static_cast<ssize_t>(sizeof(err))) {
        Reap(true);
        // ENOENT from execv becomes kProgramMissing (233); any other errno becomes kStartFailed
        // (234).
        return err == ENOENT ? kProgramMissing : kStartFailed;
    }
    WaitForGreeting();
    return kStarted;
}

void SplashLink::WaitForGreeting()
{
    // Each pass checks whether the child exited, then the deadline, then tries to accept and peek.
    // With the defaults of 5000 ms and 100 ms this is about 50 passes.
    const auto deadline = std::chrono::steady_clock::now() + greetingTimeout;
    while (true) {
        if (Reap(false))
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            EndChild();
            return;
        }
        if (clientFd_ < 0)
            clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (clientFd_ >= 0) {
            int available = 0;
            char buf[5];
            // The greeting counts only when exactly five bytes are waiting and they spell "hello".
            // MSG_PEEK leaves them queued until the match is sure.
            if (::ioctl(clientFd_, FIONREAD, &available) == 0 && available == 5 &&
                ::recv(clientFd_, buf, 5, MSG_PEEK | MSG_DONTWAIT) == 5 && std::memcmp(buf, "hello", 5) == 0) {
                char drain[1024];
                // Consumes the peeked greeting, so later reads of the socket don't see it.
                [[maybe_unused]] auto r = ::recv(clientFd_, drain, sizeof(drain), MSG_DONTWAIT);
                greeted_ = true;
                return;
            }
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

void SplashLink::Write(const std::string& line)
{
    if (clientFd_ < 0)
        return;
    // MSG_NOSIGNAL keeps a closed screen from raising SIGPIPE, and MSG_DONTWAIT keeps a full
    // buffer from blocking. A short send is not retried.
    [[maybe_unused]] auto n = ::send(clientFd_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SplashLink::SetState(const std::string& utf8Text)
{
    Write("state:" + utf8Text + "\n");
}

void SplashLink::SetProgress(int percent)
{
    // For example -5 sends "progress:0\n"; values above 100 are sent unchanged.
    Write("progress:" + std::to_string(percent < 0 ? 0 : percent) + "\n");
}

void SplashLink::Finish()
{
    Write("exit:\n");
    DebugLog("等待启动动画退出");
    if (pid_ > 0) {
        // The result of the wait is not checked: EndChild kills the child if it still hasn't been
        // reaped.
        WaitExit(pid_, exitTimeout);
        EndChild();
    }
    DebugLog("动画退出成功");
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
    }
}

// True when no child is recorded or it has been collected. ECHILD means it was already collected,
// so its status stays unknown (-1).
bool SplashLink::Reap(bool block)
{
    if (pid_ <= 0)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        exitStatus_ = r == pid_ ? status : -1;
        pid_ = -1;
        return true;
    }
    return false;
}

void SplashLink::EndChild()
{
    // Does nothing if there is no child or it has already exited; otherwise SIGKILL, then a
    // blocking wait, so no zombie is left.
    if (pid_ <= 0 || Reap(false))
        return;
    ::kill(pid_, SIGKILL);
    Reap(true);
}

} // namespace pictavo
