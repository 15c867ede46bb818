/*
 * Looks at this process's pictavo-worker children through /proc and waits for one to end through a
 * pidfd. SetWorkerEnv stops this thread's worker so that the next job starts one under the new
 * setting.
 */
#include "WorkerSupport.h"

#include "framework/WorkerClient.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pictavo::test {

std::vector<pid_t> WorkerChildren(pid_t parent)
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The program name sits in parentheses and may itself hold spaces or ")", so the last ")"
        // ends it; state and parent pid follow after ") ".
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // Zombies are skipped, so a worker that died but was not yet reaped does not count.
        if (ppid == parent && state != 'Z' && line.substr(open + 1, close - open - 1) == "pictavo-worker")
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

bool WaitGone(pid_t pid, int seconds)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;  // gone already
    pollfd ready{fd, POLLIN, 0};
    // A pidfd reads as ready once the process exits; poll returns 0 when the time runs out.
    const bool gone = ::poll(&ready, 1, seconds * 1000) == 1;
    ::close(fd);
    return gone;
}

void SetWorkerEnv(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
    // The running worker was started before the change and would not see it.
    StopThreadWorker();
}

} // namespace pictavo::test
