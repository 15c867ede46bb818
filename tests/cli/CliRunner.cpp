#include "CliRunner.h"

#include "common/TestDirs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pictavo::test {

int StartCli(const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    std::vector<std::string> all{PICTAVO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch / "cli.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch / "cli.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitCli(int pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    std::filesystem::create_directories(scratch);
    CliRun run;
    run.exitStatus = WaitCli(StartCli(args, scratch));
    run.out = readFile(scratch / "cli.out");
    run.err = readFile(scratch / "cli.err");
    std::filesystem::remove(scratch / "cli.out");
    std::filesystem::remove(scratch / "cli.err");
    return run;
}

} // namespace pictavo::test
