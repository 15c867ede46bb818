#pragma once
// A child process started from an argument vector (no shell), with its standard output and
// standard error merged into one pipe that the parent reads without blocking. The child is
// in its own process group, so a Ctrl-C on the terminal reaches only us, and it is killed
// when the thread that started it ends; the parent ends it on cancel and always reaps it.
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace pictavo {

// Start results.
inline constexpr int kChildStarted = 0;
inline constexpr int kChildNotFound = 233;    // the program does not exist
inline constexpr int kChildStartFailed = 234; // anything else, the over-long command line too

// The number a descriptor handed to the child gets there ("/dev/fd/3").
inline constexpr int kChildPassedFd = 3;

// Argument vectors of this many bytes or more are not started.
inline constexpr std::size_t kMaxCommandLineBytes = 32768;

class CChildProcess {
public:
    CChildProcess() = default;
    // Kills and reaps a child that is still running.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] (a path, not searched on PATH) with argv, in the program's environment
    // and working folder with `env` added or replaced. Standard input stays the program's.
    // `passFd`, when not -1, reaches the child as descriptor kChildPassedFd; no other
    // descriptor of the program does.
    int Start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
              int passFd = -1);

    // Waits at most `milliseconds` for output to read.
    void WaitForOutput(int milliseconds);
    // Appends what is waiting in the pipe to `out` without blocking; false when reading failed.
    bool ReadAvailable(std::string& out);
    // True once the child has ended; `exitCode` is its status, or 128 + the signal that ended it.
    bool TryReap(int& exitCode);
    // Kills the child and waits for it.
    void Terminate();

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && !reaped_; }

private:
    void CloseOutput();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitCode_ = 0;
    int output_ = -1;
    bool outputEnded_ = false;
};

} // namespace pictavo
