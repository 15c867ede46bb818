#include "image2pdf/ChildProcess.h"

#include "framework/ExecArgs.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pictavo {
namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& env)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : env)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& [name, value] : env)
        entries.push_back(name + "=" + value);
    return entries;
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(pid_t parent, int output, int status, int passed, char* const argv[], char* const envp[])
{
    ::setpgid(0, 0);
    // Dies with the thread that started it; if that is already gone, do not start at all.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP})
        ::signal(sig, SIG_DFL);
    // All three move above the numbers below, so that no dup2 overwrites another.
    if (status <= kChildPassedFd)
        status = ::fcntl(status, F_DUPFD_CLOEXEC, kChildPassedFd + 1);
    if (output <= kChildPassedFd)
        output = ::fcntl(output, F_DUPFD_CLOEXEC, kChildPassedFd + 1);
    const bool pass = passed >= 0;
    if (pass && passed <= kChildPassedFd)
        passed = ::fcntl(passed, F_DUPFD_CLOEXEC, kChildPassedFd + 1);
    if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0 ||
        (pass && (passed < 0 || ::dup2(passed, kChildPassedFd) < 0))) {
        int error = errno;
        (void)!::write(status, &error, sizeof error);
        ::_exit(127);
    }
    // Nothing else of the program's reaches the child.
    ::close_range(pass ? kChildPassedFd + 1 : STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, envp);
    int error = errno;
    (void)!::write(status, &error, sizeof error);
    ::_exit(127);
}

} // namespace

CChildProcess::~CChildProcess()
{
    Terminate();
    CloseOutput();
}

void CChildProcess::CloseOutput()
{
    CloseFd(output_);
}

int CChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int passFd)
{
    if (argv.empty() || pid_ > 0)
        return kChildStartFailed;
    std::size_t bytes = 0;
    for (const std::string& arg : argv)
        bytes += arg.size() + 1;
    if (bytes >= kMaxCommandLineBytes)
        return kChildStartFailed;

    // Everything the child needs is built before fork: it may not allocate afterwards.
    std::vector<std::string> args = argv;
    std::vector<std::string> envTexts = ChildEnvironment(env);
    std::vector<char*> argp = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(envTexts);

    int out[2];
    int status[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return kChildStartFailed;
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return kChildStartFailed;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecChild(parent, out[1], status[1], passFd, argp.data(), envp.data());
    ::close(out[1]);
    ::close(status[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(status[0]);
        return kChildStartFailed;
    }

    int error = 0;
    ssize_t got;
    do {
        got = ::read(status[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    pid_ = pid;
    reaped_ = false;
    output_ = out[0];
    outputEnded_ = false;
    if (got > 0) {
        // exec failed: the child has ended already.
        Terminate();
        CloseOutput();
        pid_ = -1;
        return error == ENOENT || error == ENOTDIR ? kChildNotFound : kChildStartFailed;
    }
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
    return kChildStarted;
}

void CChildProcess::WaitForOutput(int milliseconds)
{
    if (output_ >= 0 && !outputEnded_) {
        pollfd fd{output_, POLLIN, 0};
        ::poll(&fd, 1, milliseconds);
    } else {
        ::poll(nullptr, 0, milliseconds);
    }
}

bool CChildProcess::ReadAvailable(std::string& out)
{
    if (output_ < 0 || outputEnded_)
        return true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            outputEnded_ = true;
            return true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

bool CChildProcess::TryReap(int& exitCode)
{
    if (pid_ <= 0)
        return false;
    if (!reaped_) {
        int st = 0;
        pid_t done;
        do {
            done = ::waitpid(pid_, &st, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == 0)
            return false;
        reaped_ = true;
        if (done < 0)
            exitCode_ = 255;
        else
            exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    }
    exitCode = exitCode_;
    return true;
}

void CChildProcess::Terminate()
{
    if (pid_ <= 0 || reaped_)
        return;
    // The child leads its own group: end whatever it started too.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exitCode_ = 1;
}

} // namespace pictavo
