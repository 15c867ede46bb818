#pragma once
// The link to the loading screen shown while the first instance starts: a Unix-domain socket
// in the runtime folder that the loading-screen program connects to, with a line protocol
// ("state:TEXT", "progress:N", "exit:") and the greeting "hello" from the screen.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo {

class SplashLink {
public:
    static constexpr int kStarted = 0;
    static constexpr int kProgramMissing = 233;
    static constexpr int kStartFailed = 234;
    static constexpr std::size_t kMaxCommandLine = 32768;
    static constexpr const char* kProgramName = "TovrikSetupLoading";

    // The program's link: the loading screen beside the executable, the socket
    // "loading.sock" in the runtime folder.
    static SplashLink& Instance();

    // Listens on `socketPath` at once (a stale socket file is replaced).
    SplashLink(std::filesystem::path program, std::filesystem::path socketPath);
    // Ends a loading screen that is still running.
    ~SplashLink();
    SplashLink(const SplashLink&) = delete;
    SplashLink& operator=(const SplashLink&) = delete;

    // Starts the loading screen and waits for its greeting: 0, 233 when the program file is
    // missing, 234 on any other failure. Without a greeting in time the screen is ended.
    int Start();
    // "state:" + text; "progress:" + percent (negative values as 0). Failures are ignored.
    void SetState(const std::string& utf8Text);
    void SetProgress(int percent);
    // Sends "exit:", waits (bounded) for the screen to end, and ends it if it has not.
    void Finish();

    // Arguments of the last start, the program first.
    const std::vector<std::string>& CommandLine() const { return commandLine_; }
    bool Greeted() const { return greeted_; }
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // How the last screen ended: the wait status of waitpid, or -1 while unknown.
    int ExitStatus() const { return exitStatus_; }

    std::chrono::milliseconds greetingTimeout{5000};
    std::chrono::milliseconds pollInterval{100};
    std::chrono::milliseconds exitTimeout{5000};

private:
    void Write(const std::string& line);
    bool Reap(bool block);
    void EndChild();
    void WaitForGreeting();

    std::filesystem::path program_;
    std::filesystem::path socketPath_;
    std::vector<std::string> commandLine_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    pid_t pid_ = -1;
    bool greeted_ = false;
    int exitStatus_ = -1;
};

} // namespace pictavo
