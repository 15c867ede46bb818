// Showing files and folders in the desktop's file manager: the freedesktop FileManager1
// interface through gdbus, else the folder opened with xdg-open; opening a file with the
// desktop's handler for its type. Programs are started with an argument vector (no shell) and
// waited for on a detached thread, so callers never wait; that thread tells the caller's
// outcome whether something showed the request.
#include "ui/DesktopLauncher.h"

#include "framework/Naming.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// How long a launcher may run before it counts as showing the request.
constexpr int kSettleMs = 5000;

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    return ec ? path : abs.string();
}

// A file URI with every byte outside the unreserved set escaped, so the text also stays a
// plain literal inside gdbus's argument syntax.
std::string FileUri(const std::string& absolutePath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// A program and the environment it gets, fixed on the caller's thread so that the thread
// that starts it later never reads the process environment.
struct Program {
    std::string path; // empty when not found
    std::vector<std::string> args;
    std::vector<std::string> env;
};

// Only absolute PATH entries count: a program is never picked up from the current folder.
std::string FindOnPath(const std::string& name)
{
    const char* pathVar = std::getenv("PATH");
    std::istringstream dirs(pathVar ? pathVar : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty() || dir.front() != '/')
            continue;
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

Program Prepare(std::vector<std::string> args)
{
    Program program;
    program.path = FindOnPath(args.front());
    program.args = std::move(args);
    for (char** entry = environ; entry && *entry; ++entry)
        program.env.emplace_back(*entry);
    return program;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with its output silenced; -1 when it cannot be started.
pid_t Spawn(const Program& program)
{
    if (program.path.empty())
        return -1;
    std::vector<char*> argv = Pointers(program.args);
    std::vector<char*> envp = Pointers(program.env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool ExitedOk(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A started launcher's answer: its exit status, or success once it has run for a while (a
// launcher that stays is the program showing the request; it is reaped when it ends).
bool Settled(pid_t pid)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return ExitedOk(pid);
    pollfd ready{fd, POLLIN, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, kSettleMs)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (polled == 0) {
        std::thread([pid] { ExitedOk(pid); }).detach();
        return true;
    }
    return ExitedOk(pid);
}

// Starts the first program of `chain` that can be started, and the next one whenever the one
// before fails, on a thread of its own; `outcome` learns once whether one succeeded. False
// (after telling `outcome`) when none could be started at all.
bool RunChain(std::vector<Program> chain, const LaunchOutcome& outcome)
{
    std::size_t next = 0;
    pid_t first = -1;
    while (next < chain.size() && first < 0)
        first = Spawn(chain[next++]);
    if (first < 0) {
        if (outcome)
            outcome(false);
        return false;
    }
    std::thread([first, next, chain = std::move(chain), outcome]() mutable {
        bool shown = Settled(first);
        for (std::size_t i = next; !shown && i < chain.size(); ++i)
            if (const pid_t pid = Spawn(chain[i]); pid >= 0)
                shown = Settled(pid);
        if (outcome)
            outcome(shown);
    }).detach();
    return true;
}

// Calls FileManager1.<method> with one URI; when that cannot be started or fails, opens
// `fallbackFolder` with xdg-open instead.
bool ShowInFileManager(const std::string& method, const std::string& uri, const std::string& fallbackFolder,
                       const LaunchOutcome& outcome)
{
    std::vector<Program> chain;
    chain.push_back(Prepare({
        "gdbus", "call", "--session", "--timeout", "10",
        "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1",
        "--method", "org.freedesktop.FileManager1." + method,
        "['" + uri + "']", "''"}));
    chain.push_back(Prepare({"xdg-open", fallbackFolder}));
    return RunChain(std::move(chain), outcome);
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool RevealInExplorer(const std::string& path, const LaunchOutcome& outcome)
{
    const std::string abs = Absolute(path);
    std::string folder = FolderOf(abs);
    if (folder.empty())
        folder = abs;
    return ShowInFileManager("ShowItems", FileUri(abs), folder, outcome);
}

OpenFolderResult OpenFolder(const std::string& path, const LaunchOutcome& outcome)
{
    const std::string abs = Absolute(path);
    if (IsDirectory(abs))
        return ShowInFileManager("ShowFolders", FileUri(abs), abs, outcome) ? OpenFolderResult::Opened
                                                                            : OpenFolderResult::NoLauncher;
    return CreateFolderTree(abs) ? OpenFolderResult::Created : OpenFolderResult::Failed;
}

bool OpenWithDesktop(const std::string& path, const LaunchOutcome& outcome)
{
    const std::string abs = Absolute(path);
    std::vector<Program> chain;
    chain.push_back(Prepare({"xdg-open", abs}));
    chain.push_back(Prepare({"gio", "open", abs}));
    return RunChain(std::move(chain), outcome);
}

} // namespace pictavo
