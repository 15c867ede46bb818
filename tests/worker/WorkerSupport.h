#pragma once
// What the worker tests look at from outside: this process's worker children.
#include <string>
#include <vector>

#include <sys/types.h>

namespace pictavo::test {

// The pids of the running children of `parent` whose program is pictavo-worker.
std::vector<pid_t> WorkerChildren(pid_t parent);
// Waits (on the process's own end, at most `seconds`) until `pid` has gone; false if it has not.
bool WaitGone(pid_t pid, int seconds);
// Sets an environment variable for the workers started from now on (this thread's worker
// starts again).
void SetWorkerEnv(const std::string& name, const std::string& value);

} // namespace pictavo::test
