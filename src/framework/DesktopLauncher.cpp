// Showing files and folders in the desktop's file manager: the freedesktop FileManager1
// interface through gdbus, else the folder opened with xdg-open. Programs are started with an
// argument vector (no shell) and reaped on a detached thread, so callers never wait.
#include "framework/Naming.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace pictavo {
namespace {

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

// Calls FileManager1.<method> with one URI; when that cannot be started or fails, opens
// `fallbackFolder` with xdg-open instead.
bool ShowInFileManager(const std::string& method, const std::string& uri, const std::string& fallbackFolder)
{
    const Program dbus = Prepare({
        "gdbus", "call", "--session", "--timeout", "10",
        "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1",
        "--method", "org.freedesktop.FileManager1." + method,
        "['" + uri + "']", "''"});
    const Program open = Prepare({"xdg-open", fallbackFolder});
    const pid_t first = Spawn(dbus);
    if (first >= 0) {
        if (open.path.empty()) {
            std::thread([first] { ExitedOk(first); }).detach();
            return true;
        }
        std::thread([first, open] {
            if (!ExitedOk(first)) {
                if (const pid_t second = Spawn(open); second >= 0)
                    ExitedOk(second);
            }
        }).detach();
        return true;
    }
    const pid_t second = Spawn(open);
    if (second < 0)
        return false;
    std::thread([second] { ExitedOk(second); }).detach();
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool RevealInExplorer(const std::string& path)
{
    const std::string abs = Absolute(path);
    std::string folder = FolderOf(abs);
    if (folder.empty())
        folder = abs;
    return ShowInFileManager("ShowItems", FileUri(abs), folder);
}

OpenFolderResult OpenFolder(const std::string& path)
{
    const std::string abs = Absolute(path);
    if (IsDirectory(abs))
        return ShowInFileManager("ShowFolders", FileUri(abs), abs) ? OpenFolderResult::Opened
                                                                   : OpenFolderResult::NoLauncher;
    return CreateFolderTree(abs) ? OpenFolderResult::Created : OpenFolderResult::Failed;
}

} // namespace pictavo
