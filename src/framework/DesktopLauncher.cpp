// Showing files and folders in the desktop's file manager: the freedesktop FileManager1
// interface through gdbus, else the folder opened with xdg-open. Programs are started with an
// argument vector (no shell) and reaped on a detached thread, so callers never wait.
#include "framework/Naming.h"

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

// Starts a program found on PATH with its output silenced; -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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
    const std::vector<std::string> dbus = {
        "gdbus", "call", "--session", "--timeout", "10",
        "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1",
        "--method", "org.freedesktop.FileManager1." + method,
        "['" + uri + "']", "''"};
    const std::vector<std::string> open = {"xdg-open", fallbackFolder};
    const pid_t first = Spawn(dbus);
    if (first >= 0) {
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
