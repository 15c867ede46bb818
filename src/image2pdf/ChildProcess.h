#pragma once
// The picture script as a supervised child (see framework/Supervisor.h): its standard output
// and standard error merged into one pipe read without blocking, its memory within a worker's
// budget (two 13000 x 13000 pictures took 7 GB without one), ended on cancel, always reaped.
#include "framework/Supervisor.h"

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace pictavo {

// The number a descriptor handed to the child gets there ("/dev/fd/3").
inline constexpr int kChildPassedFd = kFirstChildFile;

class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] (a path, not searched on PATH) with argv, in the program's working folder
    // and its plain environment with `env` added or replaced. `passFd`, when not -1, reaches
    // the child as descriptor kChildPassedFd; no other descriptor of the program does.
    int Start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
              int passFd = -1);

    // Waits at most `milliseconds` for output to read.
    void WaitForOutput(int milliseconds);
    // Appends what is waiting in the pipe to `out` without blocking; false when reading failed.
    bool ReadAvailable(std::string& out);
    // True once the child has ended; `exitCode` is its status, or 128 + the signal that ended it.
    bool TryReap(int& exitCode);
    // Kills the child and waits for it.
    void Terminate() { child_.Kill(); }

    pid_t Pid() const { return child_.Pid(); }
    bool Running() const { return child_.Running(); }

private:
    CSupervisedChild child_;
    std::string pending_;  // read while waiting, not yet handed out
};

} // namespace pictavo
