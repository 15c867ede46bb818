#pragma once
// Only one instance per user shows a window. The first instance holds a lock file in the
// runtime folder and serves the hand-over socket beside it; a later one hands its arguments
// (or just the request to come forward) over that socket and ends.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pictavo {

class CSingleExe {
public:
    CSingleExe();
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // True when this process is the first instance (it then holds the lock until it ends).
    // Otherwise, with bringToFront set, the running instance is asked to come forward. A
    // lock that cannot be taken counts as another instance running, except when there is no
    // usable folder for it at all: then `problem` says why and nothing is asked.
    virtual bool Check();
    virtual bool Release();
    virtual bool Release2() { return Release(); }
    // Clears the names, forgets the lock, bring to front on, time-out 120000 ms.
    virtual void Reset();
    // Closes the lock file; false when there was none.
    virtual bool CloseMutex();

    std::filesystem::path LockPath() const;
    std::filesystem::path SocketPath() const;

    std::string mutexName = "MUTEX_Pictavo";
    std::string windowClass = "MainClsPictavo";
    std::string windowTitle = "Korvane";
    bool bringToFront = true;
    int findTimeoutMs = 120000;
    // The folder of the lock and the socket; empty: RuntimeFolder().
    std::filesystem::path runtimeDir;
    // Set by Check when the lock could not be tried at all (no runtime folder); empty otherwise.
    std::string problem;

private:
    int lockFd_ = -1;
};

// The desktop's activation token handed to this process (XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID), or empty.
std::string ActivationTokenFromEnvironment();

enum class HandOverResult {
    Sent,         // the frames were written to the running instance
    NoServer,     // nobody accepted the connection within the time-out
    Unreachable,  // the socket belongs to another user (a running instance as root)
    BadArguments, // an argument cannot travel (not UTF-8, or holds a NUL)
};

// Sends the frames to the socket, retrying the connection every 100 ms until `timeout`.
// With `args` empty only the request to come forward is sent; otherwise the token travels
// with the argument list.
HandOverResult SendHandOver(const std::filesystem::path& socketPath, const std::vector<std::string>& args,
                            const std::string& activationToken, std::chrono::milliseconds timeout);

// The receiving side: one thread accepting connections on the socket and cutting frames out
// of what arrives; `onFrame` runs on that thread for each complete payload. Connections of
// other users are refused.
class CHandOffServer {
public:
    using FrameHandler = std::function<void(const std::u16string& payload)>;

    CHandOffServer(std::filesystem::path socketPath, FrameHandler onFrame);
    ~CHandOffServer();
    CHandOffServer(const CHandOffServer&) = delete;
    CHandOffServer& operator=(const CHandOffServer&) = delete;

    // Binds (replacing a stale socket file), listens and starts the thread. False: no server.
    bool Start();
    // Stops the thread and removes the socket file.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // A peer that stalls longer than this loses its connection.
    std::chrono::milliseconds receiveTimeout{5000};

private:
    void Run();

    std::filesystem::path socketPath_;
    FrameHandler onFrame_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace pictavo
