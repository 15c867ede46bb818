/*
 * Runs jobs in a separate worker process, keeping one worker per calling thread, and relays the
 * worker's messages until it reports done. RunInWorker builds a CWorkerBroker for the job's
 * folders, makes sure the thread's worker is running and ready, and sends the request with its
 * descriptors. It then polls the socket every 50 ms: broker requests are answered, other messages
 * go to the job's onEvent, and "done" ends the job. Cancel, interrupt, silence beyond the stall
 * limit or a lost socket all end the job through the broker's Undo. The interrupt check and the
 * extra worker arguments are process-wide and are set under one mutex from any thread.
 */
#include "framework/WorkerClient.h"

#include "framework/ExecArgs.h"
#include "framework/ScratchFolder.h"
#include "framework/Supervisor.h"
#include "framework/WorkerBroker.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

// Each scratch folder name starts with this prefix, and Launch uses the same prefix to find stale
// folders to remove.
constexpr const char* kFolderPrefix = "pictavo-worker-";
constexpr int kDefaultStallMilliseconds = 120000;
constexpr int kPollMilliseconds = 50;
constexpr int kStartMilliseconds = 60000;  // loading the libraries on a busy machine
constexpr std::uint64_t kCpuSeconds = 4 * 3600;  // a kept worker's whole life
constexpr std::uint64_t kOpenFiles = 256;
constexpr int kExitMemory = 3;  // the worker's own exit code when an allocation failed

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::mutex g_interruptLock;  // guards both below
std::function<bool()> g_interrupted;
std::vector<std::string> g_arguments;

std::vector<std::string> ExtraArguments()
{
    std::lock_guard guard(g_interruptLock);
    return g_arguments;
}

bool Interrupted()
{
    std::lock_guard guard(g_interruptLock);
    return g_interrupted && g_interrupted();
}

class CWorkerProcess {
public:
    // Destroying a thread's worker at thread exit kills it and removes its scratch folder.
    ~CWorkerProcess() { Stop(); }

    // A running worker that has said it is ready; started (and waited for) when there is none.
    bool Ensure()
    {
        // A worker that died, or whose socket is closed, is cleaned up before a new one is
        // launched.
        if (!Running()) {
            Stop();
            if (!Launch())
                return false;
        }
        // Readiness is waited for once per launch; later calls on the same worker skip the wait.
        if (!ready_ && !WaitReady()) {
            Stop();
            return false;
        }
        ready_ = true;
        return true;
    }

    // Starts a worker when there is none, without waiting for it to be ready.
    void Prepare()
    {
        // A failed launch is not reported here; the next Ensure tries again.
        if (!Running()) {
            Stop();
            Launch();
        }
    }

    // Kills the worker (when still there) and returns its wait status.
    int Stop()
    {
        int status = 0;
        if (child_) {
            // Kill followed by Status yields the wait status of the killed child.
            child_->Kill();
            status = child_->Status();
            child_.reset();
        }
        CloseFd(socket_);
        ready_ = false;
        // The scratch folder goes with the worker, taking with it any temporary files the
        // libraries left there.
        if (!folder_.empty()) {
            std::error_code ec;
            fs::remove_all(folder_, ec);
            folder_.clear();
        }
        return status;
    }

    // Waits a moment for a worker whose socket closed, then kills it; its wait status.
    int Ended()
    {
        int status = 0;
        // Gives the worker up to 20 tries, 10 ms apart (about 200 ms), to exit on its own before
        // Stop kills it.
        for (int i = 0; child_ && i < 20 && !child_->TryReap(status); ++i)
            ::poll(nullptr, 0, 10);
        return Stop();
    }

    int Socket() const { return socket_; }

private:
    bool Running() const { return socket_ >= 0 && child_ && child_->Running(); }

    bool Launch()
    {
        // Folders left by earlier workers with this prefix are removed before a new one is made.
        RemoveStaleScratchFolders(kFolderPrefix);
        folder_ = MakeScratchFolder(kFolderPrefix);
        int pair[2] = {-1, -1};
        // SOCK_SEQPACKET keeps each message's boundaries on the socket.
        if (folder_.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        ChildSpec spec;
        spec.program = WorkerProgram();
        spec.argv = {"pictavo-worker", "--socket=3", "--folder=" + folder_};
        for (std::string& argument : ExtraArguments())
            spec.argv.push_back(std::move(argument));
        // The libraries' temporary paths point into the scratch folder, so Stop removes their
        // leftovers.
        spec.env = ChildEnvironment({{"TMPDIR", folder_}, {"MAGICK_TEMPORARY_PATH", folder_}});
        spec.files = {pair[1]};
        spec.output = ChildOutput::Inherited;
        // Sanitizer builds pass 0 as the memory limit, which NoteSanitizerOnce reports as running
        // without a limit.
        spec.limits.memoryBytes = kSanitized ? 0 : WorkerMemoryBudget();
        spec.limits.dataOnly = true;
        spec.limits.cpuSeconds = kCpuSeconds;
        spec.limits.openFiles = kOpenFiles;
        child_ = std::make_unique<CSupervisedChild>();
        const int started = child_->Start(spec);
        ::close(pair[1]);
        socket_ = pair[0];
        if (started != kChildStarted) {
            Stop();
            return false;
        }
        return true;
    }

    // The worker says so once its libraries are loaded and its sandbox is closed.
    bool WaitReady()
    {
        pollfd ready{socket_, POLLIN, 0};
        WireMessage message;
        // Fails when nothing arrives within 60 s or the message cannot be read, and also when the
        // first message is anything other than "ready".
        if (::poll(&ready, 1, kStartMilliseconds) != 1 || ReceiveWire(socket_, message) != WireRead::Ok)
            return false;
        message.CloseFds();
        return message.type == "ready";
    }

    std::unique_ptr<CSupervisedChild> child_;
    int socket_ = -1;
    bool ready_ = false;  // its "ready" came
    std::string folder_;
};

CWorkerProcess& ThreadWorker()
{
    // thread_local gives each thread its own worker, so jobs on different threads never share a
    // socket.
    thread_local CWorkerProcess worker;
    return worker;
}

void NoteSanitizerOnce()
{
    if constexpr (kSanitized) {
        // The static initializer runs once per process, so the notice is printed only on first
        // use.
        static bool said = [] {
            std::fprintf(stderr, "pictavo: sanitizer build: workers run without memory limits\n");
            return true;
        }();
        (void)said;
    }
}

WorkerEnd EndOf(int status)
{
    // With PICTAVO_DEBUG set, each end is logged as a signal number or an exit code.
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "pictavo: a worker ended with %s %d\n", WIFSIGNALED(status) ? "signal" : "exit code",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    // Checked in order: the worker's own memory exit code, then the CPU-limit signal, then
    // SIGKILL. Anything else counts as a crash.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitMemory)
        return WorkerEnd::Memory;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return WorkerEnd::Cpu;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return WorkerEnd::Memory;  // the kernel's out-of-memory killer; our own kills do not come here
    return WorkerEnd::Crashed;
}

const char* ReasonOf(WorkerEnd end)
{
    switch (end) {
    case WorkerEnd::Stalled: return kWorkerTextStalled;
    case WorkerEnd::Memory: return kWorkerTextMemory;
    case WorkerEnd::Cpu: return kWorkerTextCpu;
    case WorkerEnd::StartFailed: return kWorkerTextStart;
    default: return kWorkerTextCrashed;
    }
}

WorkerOutcome Ended(WorkerEnd end, CWorkerBroker& broker)
{
    // Every ending other than done goes through here, and Undo deletes what the job named.
    broker.Undo();
    WorkerOutcome outcome;
    outcome.end = end;
    outcome.reason = ReasonOf(end);
    return outcome;
}

bool SendJob(CWorkerProcess& worker, const WorkerJob& job)
{
    // Descriptors follow the request's own: the source when there is one, then the job's files.
    WireMessage request = job.request;
    if (job.source >= 0)
        request.fds.push_back(job.source);
    request.fds.insert(request.fds.end(), job.files.begin(), job.files.end());
    // A worker that ended between two files (a limit, a crash) is started again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (worker.Ensure() && SendWire(worker.Socket(), request))
            return true;
        // A failed attempt stops the worker so that the second Ensure launches a fresh one. Two
        // failures report a failed start.
        worker.Stop();
    }
    return false;
}

} // namespace

WorkerOutcome RunInWorker(WorkerJob& job)
{
    NoteSanitizerOnce();
    CWorkerBroker broker(job.outputFolders, job.reserved);
    // A job cancelled before sending never starts a worker.
    if (job.cancelled && job.cancelled())
        return Ended(WorkerEnd::Cancelled, broker);
    CWorkerProcess& worker = ThreadWorker();
    if (!SendJob(worker, job))
        return Ended(WorkerEnd::StartFailed, broker);
    // Uses the job's own stall time, or 2 minutes when it sets none; the environment variable
    // overrides both.
    const auto stall = std::chrono::milliseconds(
        WorkerStallMilliseconds(job.stallMilliseconds > 0 ? job.stallMilliseconds : kDefaultStallMilliseconds));
    auto lastNews = std::chrono::steady_clock::now();
    for (;;) {
        pollfd ready{worker.Socket(), POLLIN, 0};
        // Polling 50 ms at a time lets cancel and interrupt be checked about 20 times a second,
        // even while the worker is silent.
        const int polled = ::poll(&ready, 1, kPollMilliseconds);
        // A job with a cancel of its own hears of an interrupt through it (its mission decides
        // how the file ends); the others, such as listing, end at once.
        if (job.cancelled ? job.cancelled() : Interrupted()) {
            worker.Stop();
            return Ended(WorkerEnd::Cancelled, broker);
        }
        // Timeouts and poll errors both count as silence, with the stall clock running from the
        // last message received.
        if (polled <= 0) {
            if (std::chrono::steady_clock::now() - lastNews > stall) {
                worker.Stop();
                return Ended(WorkerEnd::Stalled, broker);
            }
            continue;
        }
        WireMessage message;
        if (ReceiveWire(worker.Socket(), message) != WireRead::Ok)
            return Ended(EndOf(worker.Ended()), broker);
        lastNews = std::chrono::steady_clock::now();
        if (message.type == "done") {
            message.CloseFds();
            // On done, outputs the job left unnamed are dropped and named ones stay. The message's
            // descriptors are closed before it is returned as the result.
            broker.Finish();
            WorkerOutcome outcome;
            outcome.end = WorkerEnd::Done;
            outcome.result = std::move(message);
            return outcome;
        }
        // Broker requests are answered here; any other message goes to onEvent when one is set.
        if (!broker.Handle(message, worker.Socket()) && job.onEvent)
            job.onEvent(message);
        message.CloseFds();
    }
}

void SetWorkerInterrupt(std::function<bool()> interrupted)
{
    std::lock_guard guard(g_interruptLock);
    g_interrupted = std::move(interrupted);
}

void SetWorkerArguments(std::vector<std::string> arguments)
{
    std::lock_guard guard(g_interruptLock);
    g_arguments = std::move(arguments);
}

int WorkerStallMilliseconds(int fallback)
{
    if (const char* text = std::getenv("PICTAVO_WORKER_STALL_MS")) {
        const long long ms = std::atoll(text);
        // The value must be positive and fit an int. Text such as "abc" or "0" reads as 0 and
        // gives the fallback.
        if (ms > 0 && ms < (1LL << 31))
            return static_cast<int>(ms);
    }
    return fallback;
}

void PrepareThreadWorker()
{
    ThreadWorker().Prepare();
}

void StopThreadWorker()
{
    ThreadWorker().Stop();
}

std::uint64_t WorkerMemoryBudget()
{
    if (const char* text = std::getenv("PICTAVO_WORKER_MEMORY_MB")) {
        const long long mb = std::atoll(text);
        if (mb > 0)
            return static_cast<std::uint64_t>(mb) << 20;
    }
    // A quarter of the machine each (two workers run at once on most machines), between the
    // 2 GiB a 100-megapixel photo needs and 8 GiB.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t total = pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * size : 0;
    const std::uint64_t low = std::uint64_t{2} << 30;
    const std::uint64_t high = std::uint64_t{8} << 30;
    // For example, 16 GiB of memory gives 4 GiB, while 4 GiB gives 1 GiB, which is raised to 2
    // GiB. 64 GiB gives 16 GiB, capped at 8 GiB, and unknown memory (total 0) gives 2 GiB.
    return std::clamp(total / 4, low, high);
}

std::string WorkerProgram()
{
    // A non-empty PICTAVO_WORKER wins, and an empty one is ignored.
    if (const char* path = std::getenv("PICTAVO_WORKER"); path && *path)
        return path;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Otherwise the worker is looked for beside the running executable, or by its bare name when
    // that link cannot be read.
    return ec ? std::string("pictavo-worker") : (exe.parent_path() / "pictavo-worker").string();
}

} // namespace pictavo
