/*
 * Starts the program at PICTAVO_CLI as a child with stdin on /dev/null, stdout in scratch/cli.out
 * and stderr in scratch/cli.err or on a pseudo-terminal. RunCli starts the child, waits for it,
 * then reads and deletes both capture files. A caller that needs the child while it runs uses
 * StartCli or StartCliOnTerminal, may read the terminal with WaitForText, and ends with WaitCli to
 * reap it.
 */
#include "CliRunner.h"

#include "common/TestDirs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace pictavo::test {

namespace {

// `errPath` empty: stderr goes to scratch/cli.err.
int Spawn(const std::vector<std::string>& args, const std::filesystem::path& scratch, const std::string& errPath)
{
    std::vector<std::string> all{PICTAVO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child applies these actions in order, so it changes to scratch before opening anything,
    // and it reads relative arguments against scratch.
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch / "cli.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string err = errPath.empty() ? (scratch / "cli.err").string() : errPath;
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    pid_t pid = -1;
    // posix_spawn uses argv[0] as a path without searching PATH and passes the current environ, so
    // a test's setenv made before the start reaches the child; rc is an error number, not errno.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace

int StartCli(const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    return Spawn(args, scratch, {});
}

int StartCliOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& scratch, int& terminal)
{
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        return -1;
    const char* name = ptsname(terminal);
    // Stderr opens the slave side by its name, so the child writes to the terminal while the
    // caller reads the master end.
    return name ? Spawn(args, scratch, name) : -1;
}

bool WaitForText(int terminal, const std::string& text, int seconds)
{
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{terminal, POLLIN, 0};
        // Each poll waits only for the time left; with 5 seconds given and 1.2 s spent, it waits
        // 3800 ms. A timeout, a poll error, end of file or a read error all answer false.
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buf[512];
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

int WaitCli(int pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A death by signal maps to 128 plus the signal's number, so SIGINT (2) gives 130.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    std::filesystem::create_directories(scratch);
    CliRun run;
    run.exitStatus = WaitCli(StartCli(args, scratch));
    run.out = readFile(scratch / "cli.out");
    run.err = readFile(scratch / "cli.err");
    // Deleting the captures keeps them out of later listings of scratch.
    std::filesystem::remove(scratch / "cli.out");
    std::filesystem::remove(scratch / "cli.err");
    return run;
}

} // namespace pictavo::test
