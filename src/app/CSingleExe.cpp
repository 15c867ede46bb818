/*
 * Implements the single-instance guard and the hand-over channel over a Unix socket in the runtime
 * folder. CSingleExe::Check takes an exclusive, non-blocking flock on a lock file and keeps that
 * descriptor open while the process is the first instance. When the lock is held elsewhere, it may
 * call SendHandOver to ask the running instance forward. SendHandOver encodes a control frame,
 * plus an arguments frame when there are arguments, and retries the connection until its deadline.
 * CHandOffServer binds the socket owner-only; its one thread polls the listening socket and an
 * eventfd that Stop writes, and feeds each connection to a fresh CFrameParser.
 */
#include "app/CSingleExe.h"

#include "app/HandOffFrame.h"
#include "app/RuntimeFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pictavo {
namespace {

// The path plus its terminating NUL must fit sun_path. An empty or too long path gives false,
// which SendHandOver reports as NoServer and Start as false.
bool MakeAddress(const std::filesystem::path& path, sockaddr_un& addr)
{
    const std::string p = path.string();
    if (p.empty() || p.size() >= sizeof(addr.sun_path))
        return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return true;
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer give an error instead of a SIGPIPE that would end the
        // process. The loop goes on after partial sends.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

CSingleExe::CSingleExe() = default;

CSingleExe::~CSingleExe()
{
    CloseMutex();
}

std::filesystem::path CSingleExe::LockPath() const
{
    // An explicit runtimeDir wins. When RuntimeFolder is also empty, the empty path is returned,
    // and Check turns that into a problem.
    const std::filesystem::path dir = runtimeDir.empty() ? RuntimeFolder() : runtimeDir;
    return dir.empty() ? dir : dir / (mutexName + ".lock");
}

std::filesystem::path CSingleExe::SocketPath() const
{
    const std::filesystem::path dir = runtimeDir.empty() ? RuntimeFolder() : runtimeDir;
    return dir.empty() ? dir : dir / "handoff.sock";
}

bool CSingleExe::Check()
{
    // A lock taken by an earlier call is released before trying again, so RunProgram can call
    // Check twice on one guard.
    CloseMutex();
    problem.clear();
    const std::filesystem::path lock = LockPath();
    if (lock.empty() || mutexName.empty()) {
        problem = "no usable runtime folder";
        return false;
    }
    // O_NOFOLLOW refuses a symlink at the lock path.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another user's lock file in our folder is an instance running as root: it is asked
        // to come forward like any other. Anything else means the folder cannot be used.
        if (errno != EACCES && errno != EPERM) {
            problem = lock.string() + ": " + std::strerror(errno);
            return false;
        }
        if (bringToFront)
            SendHandOver(SocketPath(), {}, ActivationTokenFromEnvironment(), std::chrono::milliseconds(findTimeoutMs));
        return false;
    }
    // The lock lasts as long as the descriptor stays open. LOCK_NB makes a lock held by another
    // process fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return true;
    }
    ::close(fd);
    if (bringToFront)
        SendHandOver(SocketPath(), {}, ActivationTokenFromEnvironment(), std::chrono::milliseconds(findTimeoutMs));
    return false;
}

bool CSingleExe::Release()
{
    CloseMutex();
    return true;
}

void CSingleExe::Reset()
{
    mutexName.clear();
    windowClass.clear();
    // The descriptor stays open, so the process keeps the lock; CloseMutex and the destructor no
    // longer release it.
    lockFd_ = -1; // forgotten, not closed
    bringToFront = true;
    findTimeoutMs = 120000;
}

bool CSingleExe::CloseMutex()
{
    if (lockFd_ < 0)
        return false;
    const bool ok = ::close(lockFd_) == 0;
    lockFd_ = -1;
    return ok;
}

std::string ActivationTokenFromEnvironment()
{
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

HandOverResult SendHandOver(const std::filesystem::path& socketPath, const std::vector<std::string>& args,
                            const std::string& activationToken, std::chrono::milliseconds timeout)
{
    std::string bytes;
    if (args.empty()) {
        // With no arguments, only the control frame with its flag set is sent.
        bytes = EncodeFrame(ControlPayload({true, activationToken}));
    } else {
        const auto payload = ArgumentsPayload(args);
        if (!payload)
            return HandOverResult::BadArguments;
        // The control frame always goes first, then the argument list.
        bytes = EncodeFrame(ControlPayload({false, activationToken})) + EncodeFrame(*payload);
    }
    sockaddr_un addr{};
    if (!MakeAddress(socketPath, addr))
        return HandOverResult::NoServer;
    // One deadline covers every attempt. Each attempt uses a fresh socket, because a socket whose
    // connect failed is closed rather than reused.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return HandOverResult::NoServer;
        // A connection accepted but not fully written is reported as NoServer.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            const bool ok = SendAll(fd, bytes);
            ::close(fd);
            return ok ? HandOverResult::Sent : HandOverResult::NoServer;
        }
        const int err = errno;
        ::close(fd);
        // A permission error on a socket file owned by another user returns Unreachable at once,
        // without waiting out the time-out.
        if (err == EACCES || err == EPERM) {
            struct stat st {};
            if (::lstat(socketPath.c_str(), &st) == 0 && st.st_uid != ::geteuid())
                return HandOverResult::Unreachable;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return HandOverResult::NoServer;
        // The first instance may still be on its way to serving the socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

CHandOffServer::CHandOffServer(std::filesystem::path socketPath, FrameHandler onFrame)
    : socketPath_(std::move(socketPath)), onFrame_(std::move(onFrame))
{
}

CHandOffServer::~CHandOffServer()
{
    Stop();
}

bool CHandOffServer::Start()
{
    // A server already running returns true without binding again.
    if (thread_.joinable())
        return true;
    sockaddr_un addr{};
    if (!MakeAddress(socketPath_, addr))
        return false;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    // Only the lock holder serves: a socket file left by a crashed instance is replaced.
    ::unlink(socketPath_.c_str());
    // The umask of 077 during bind makes the socket file accessible to its owner only; the old
    // mask is restored right after.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::umask(old);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (!bound || wakeFd_ < 0 || ::listen(listenFd_, 5) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    stop_ = false;
    // stop_ is cleared before the thread starts, so an earlier Stop cannot end the new thread.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CHandOffServer::Stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    const std::uint64_t one = 1;
    // Writing the eventfd wakes Run even from its indefinite poll. stop_ is set first so the
    // thread sees it when it wakes.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof(one));
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
    // The socket file is removed only after the thread has been joined.
    listenFd_ = wakeFd_ = -1;
    ::unlink(socketPath_.c_str());
}

void CHandOffServer::Run()
{
    while (!stop_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Waits without a time-out; only a connection or the eventfd wakes it. Any poll error
        // other than EINTR ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The eventfd is never read, so once written it stays readable and also breaks the inner
        // receive loop.
        if (stop_ || (fds[1].revents & POLLIN))
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ucred cred{};
        socklen_t len = sizeof(cred);
        // The peer's uid, as the kernel reports it, must equal this process's effective uid;
        // anyone else's connection is closed unread.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        // A frame never spans connections: what a sender leaves unfinished (half a frame, an
        // odd byte) ends with its connection and cannot shift the next sender's bytes.
        CFrameParser parser;
        char chunk[1024];
        while (!stop_) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // A poll that sees no data for receiveTimeout returns 0, and the connection is
            // dropped.
            const int r = ::poll(p, 2, static_cast<int>(receiveTimeout.count()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || (p[1].revents & POLLIN))
                break;
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the peer closed its end; together with errors it ends this connection.
            if (n <= 0)
                break;
            // One chunk may complete no payload or several. Each completed payload is handed to
            // onFrame_ on this thread, in arrival order.
            for (const std::u16string& payload : parser.Feed(std::string_view(chunk, static_cast<std::size_t>(n))))
                onFrame_(payload);
        }
        ::close(fd);
    }
}

} // namespace pictavo
