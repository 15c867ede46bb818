/*
 * Starts external programs with fork and execv, passing argv[0] as the path itself with no PATH
 * search; FindInPath does that search separately. SpawnDetached forks twice so the program ends up
 * outside the caller's children, and reports a failed exec back through a close-on-exec pipe.
 * RunAndWait forks once, feeds standard input through a pipe and reaps the child. Both convert
 * their argument vectors before forking, so the child need not allocate.
 */
#include "shellext/ShellSpawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavo {
namespace {

std::vector<char*> cArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    // execv needs the list ended by a null pointer; the pointers stay valid only while argv lives
    // and is not changed.
    out.push_back(nullptr);
    return out;
}

bool readAll(int fd, void* buf, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, static_cast<char*>(buf) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error gives false and end of file gives true; got tells how many bytes arrived
        // either way.
        if (n <= 0)
            return n == 0;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Stops without a report on any error such as EPIPE, leaving the rest unwritten.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal reports -1, as does a waitpid failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    std::vector<char*> args = cArgv(argv);
    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    // O_CLOEXEC keeps the pipe out of the executed program, which is what lets a successful exec
    // show itself as end of file.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = ::fork();
    if (child < 0) {
        int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = err;
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        // The middle child leads a new session and exits at once, so the grandchild loses its
        // parent and the caller reaps only the middle child.
        pid_t grandchild = ::fork();
        // An ignored SIGPIPE would survive exec, so the program gets the default action back.
        if (grandchild == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(args[0], args.data());
            int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        int err = grandchild < 0 ? errno : 0;
        if (err != 0)
            (void)!::write(report[1], &err, sizeof err);
        ::_exit(0);
    }
    ::close(report[1]);
    // The middle child is reaped first; the read below then blocks until every write end has
    // closed, that is, until the grandchild has executed or exited.
    waitFor(child);
    int err = 0;
    std::size_t got = 0;
    readAll(report[0], &err, sizeof err, got);
    ::close(report[0]);
    // A whole errno value means the exec or the second fork failed; a partial read or none at all
    // counts as success.
    if (got == sizeof err) {
        errno = err;
        return false;
    }
    return true;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& input)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args = cArgv(argv);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    // dup2 leaves the new standard input without close-on-exec, so only it survives exec. A failed
    // exec exits 127, which the caller gets back as that status.
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // SIGPIPE is ignored around the write, so a child that exits without reading makes write fail
    // with EPIPE instead of ending the caller. Closing the write end gives the child end of file,
    // and the old handler is then restored.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    writeAll(in[1], input);
    ::close(in[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
    return waitFor(pid);
}

std::string FindInPath(const std::string& name)
{
    if (name.empty())
        return {};
    // A name with a slash is only checked for execute permission, not for being a regular file.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* env = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list.
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries, from "::" or a leading or trailing colon, are skipped rather than taken
        // as the current folder.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

} // namespace pictavo
