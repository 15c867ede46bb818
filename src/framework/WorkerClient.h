#pragma once
// The program's side of a worker: every read of an outside file's content runs in
// pictavo-worker, a sandboxed process of ours kept for the thread that uses it (one per slot of
// a pool or a mission's thread), started again after it crashed, hit a limit or stopped
// progressing. The program opens the source, makes and names the outputs the worker asks for,
// and hands it descriptors; a file whose worker dies fails alone.
#include "framework/WorkerWire.h"

#include <functional>
#include <string>
#include <vector>

namespace pictavo {

// Texts of a file whose worker ended it (stored untranslated, like every reason).
inline constexpr const char* kWorkerTextCrashed = "读取该文件的进程意外退出";
inline constexpr const char* kWorkerTextStalled = "处理该文件长时间没有进展，已停止";
inline constexpr const char* kWorkerTextMemory = "该文件需要的内存超出限制";
inline constexpr const char* kWorkerTextCpu = "该文件需要的处理时间超出限制";
inline constexpr const char* kWorkerTextStart = "无法启动处理进程";

// The no-progress bound of jobs that read a file's size or page count for a list.
inline constexpr int kListingStallMilliseconds = 30000;

struct WorkerJob {
    WireMessage request;                     // its type names the job
    int source = -1;                         // handed over with the request; stays the caller's
    std::vector<int> files;                  // more descriptors after the source (an output)
    std::vector<std::string> outputFolders;  // where the worker may have files made
    std::vector<std::string> reserved;       // names reserved for the job: it may replace or remove them
    int stallMilliseconds = 0;               // no message for this long ends the job; 0: the default
    std::function<bool()> cancelled;         // asked often; true ends the job at once
    std::function<void(const WireMessage&)> onEvent;  // the job's progress and other news
};

enum class WorkerEnd { Done, Cancelled, Crashed, Stalled, Memory, Cpu, StartFailed };

struct WorkerOutcome {
    WorkerEnd end = WorkerEnd::StartFailed;
    WireMessage result;     // the worker's answer (Done)
    const char* reason = kWorkerTextStart;  // why it did not finish (not Done, not Cancelled)
};

// Runs the job in this thread's worker. Unless it is Done, every file the job named is removed
// and every unnamed one dropped.
WorkerOutcome RunInWorker(WorkerJob& job);

// Asked for jobs without a cancel of their own: true ends them (the command line's Ctrl-C, which
// must also end a listing that a file holds up).
void SetWorkerInterrupt(std::function<bool()> interrupted);

// Arguments added for workers started from now on ("--without-picture-policy" shows that the
// sandbox alone holds).
void SetWorkerArguments(std::vector<std::string> arguments);

// Starts this thread's worker, when it has none, without waiting for it: its start then
// overlaps other work (Ghostscript's run), and the next job waits only for what is left of it.
void PrepareThreadWorker();

// Ends this thread's worker (the next job starts a new one).
void StopThreadWorker();

// A job that sends nothing for this long ends: PICTAVO_WORKER_STALL_MS, else `fallback`.
int WorkerStallMilliseconds(int fallback);
// Memory each worker may use: from the machine's memory, unless PICTAVO_WORKER_MEMORY_MB says.
std::uint64_t WorkerMemoryBudget();
// The worker program: PICTAVO_WORKER when set, else pictavo-worker beside this program.
std::string WorkerProgram();

} // namespace pictavo
