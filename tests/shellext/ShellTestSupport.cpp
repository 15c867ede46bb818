/*
 * Supplies the shell-menu tests with their case table from a tab-separated file, real files and
 * folders to select, a way to run a program as a child with a filtered environment and captured
 * output, and a FIFO through which a child reports back. LoadMenuCases feeds MakeSelection, whose
 * returned paths can become arguments to RunProcess. The child writes key:value lines into a
 * ReportPipe opened beforehand, and ParseReport turns the lines from ReportPipe::Read into a
 * ProgramReport. The pipe must be constructed before the child starts, so that opening it for
 * writing finds a reader already there.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Guard against a hang when nothing was started; never used to wait for something to happen.
constexpr int kGuardMillis = 60000;

// Drops empty pieces, so runs of separators and a trailing separator add nothing: "a,,b," gives
// {"a","b"}, and an empty string gives an empty vector.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string item; std::getline(ss, item, sep);)
        if (!item.empty())
            out.push_back(item);
    return out;
}

} // namespace

// Each non-empty line that does not start with '#' needs four tab-separated columns: name,
// space-separated selection, comma-separated integer types and comma-separated titles, where '-'
// leaves either list empty. A line with any other column count is recorded as a test failure and
// skipped, so the other cases still load. A file that cannot be opened yields no cases.
std::vector<MenuCase> LoadMenuCases()
{
    std::ifstream in(PICTAVO_SOURCE_DIR "/tests/shellext/cases.tsv");
    std::vector<MenuCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');)
            cols.push_back(col);
        // A line ending in tabs also counts short, because getline yields no final empty column.
        if (cols.size() != 4)
            ADD_FAILURE() << "bad case line: " << line;
        if (cols.size() != 4)
            continue;
        MenuCase c{cols[0], split(cols[1], ' '), {}, {}};
        if (cols[2] != "-")
            for (const std::string& t : split(cols[2], ','))
                c.types.push_back(std::stoi(t));
        if (cols[3] != "-")
            c.titles = split(cols[3], ',');
        cases.push_back(std::move(c));
    }
    return cases;
}

// A trailing '/' marks a folder: "docs/" creates root/docs as a directory, while "docs/a.jpg"
// creates root/docs and a file a.jpg holding "x". The paths come back without the slash, in
// selection order. Items come from split, so they are never empty, which item.back() relies on.
std::vector<std::string> MakeSelection(const fs::path& root, const MenuCase& c)
{
    std::vector<std::string> paths;
    for (const std::string& item : c.selection) {
        const bool folder = item.back() == '/';
        const fs::path p = root / (folder ? item.substr(0, item.size() - 1) : item);
        fs::create_directories(folder ? p : p.parent_path());
        if (!folder)
            std::ofstream(p) << "x";
        paths.push_back(p.string());
    }
    return paths;
}

// The child's environment is the current one minus DISPLAY, WAYLAND_DISPLAY and every key in
// setEnv, followed by the setEnv pairs, so each given key appears once with its new value. argv[0]
// must be a path, because execve does no PATH search. When the pipes cannot be made, the result is
// a default ProcessResult with exit code -1 and no output.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& setEnv,
                         const std::filesystem::path& cwd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string key = entry.substr(0, entry.find('='));
        if (key != "DISPLAY" && key != "WAYLAND_DISPLAY" && !setEnv.count(key))
            env.push_back(entry);
    }
    for (const auto& [k, v] : setEnv)
        env.push_back(k + "=" + v);
    // These pointers refer into argv and env, which stay alive through the fork and exec.
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the executed program. The dup2 copies
    // on 1 and 2 do not carry the flag, so they stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    pid_t pid = ::fork();
    // In the child, stdin comes from /dev/null so the program can never wait on input. Exit code
    // 126 means chdir failed and 127 means execve failed.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult r;
    // The parent has closed its write ends, so each pipe reaches EOF once the child and everything
    // that inherited its output have closed theirs.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    // Both pipes are drained in the same loop so that neither fills up and stalls the child. The
    // loop ends when both sides are closed, or when poll fails or sees nothing for kGuardMillis.
    while (open > 0 && ::poll(fds, 2, kGuardMillis) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // POLLHUP without data still leads here: the read returns 0 and that side is closed.
            // So does any read error other than EINTR.
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // A negative fd makes poll ignore this entry.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only sides still open after a timeout or poll failure are closed here.
    for (pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal also yields -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Any existing file at `to` is replaced, missing parent folders are created, and the mode becomes
// 0755 whatever the source's mode was.
void CopyExecutable(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755), fs::perm_options::replace);
}

// A mkfifo failure is only recorded as a test failure. O_NONBLOCK lets the read end open with no
// writer present, and fd_ stays -1 if the open fails.
ReportPipe::ReportPipe(const fs::path& path) : path_(path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    // Opened before anything is started, so the writer never waits for us.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

ReportPipe::~ReportPipe()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// A read of EAGAIN or EINTR means no data is there yet, so polling continues until a read of 0
// follows the writer closing. Empty lines are dropped, so a trailing newline adds none.
std::vector<std::string> ReportPipe::Read()
{
    std::string text;
    pollfd p{fd_, POLLIN, 0};
    // POLLHUP is only reported once a writer has come and gone; EOF then ends the report.
    while (::poll(&p, 1, kGuardMillis) > 0) {
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return split(text, '\n');
}

// Each line is split at its first colon, so the value may itself hold colons: "arg:a:b" adds
// "a:b". Unknown keys are ignored, a repeated "lines" or "deleted" keeps the last one, and only
// "yes" sets handOffDeleted.
ProgramReport ParseReport(const std::vector<std::string>& lines)
{
    ProgramReport r;
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        const std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        if (key == "arg")
            r.args.push_back(value);
        else if (key == "lines")
            r.handOffLines = std::stoi(value);
        else if (key == "loaded")
            r.loaded.push_back(value);
        else if (key == "deleted")
            r.handOffDeleted = value == "yes";
    }
    return r;
}

} // namespace pictavo::test
