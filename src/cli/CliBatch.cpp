/*
 * Drives a command-line batch. The signal handler records the first stop signal and restores the
 * default action. IntakePaths turns the given paths into list items and reports refusals.
 * MissionBatch gets done and batch-end notices from the worker, and Wait polls under its mutex
 * until the batch is over, cancelling once on an interrupt and reporting items that never ran.
 */
#include "cli/CliBatch.h"

#include "framework/WorkerClient.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>

namespace pictavo::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the first stop signal's number, 0 while none came. It is lock-free so the handler may
// touch it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int sig)
{
    int none = 0;
    // Compare-exchange from 0 keeps the first signal; a later one doesn't overwrite it.
    g_signal.compare_exchange_strong(none, sig);
    // The next one of any kind ends the process at once.
    for (int s : kStopSignals)
        std::signal(s, SIG_DFL);
}

bool AnyQueued(const std::vector<CFileItemBase*>& items)
{
    for (const CFileItemBase* item : items)
        if (item->phase.load() == kPhaseQueued)
            return true;
    return false;
}

// Returns the first item that is converting, or null.
const CFileItemBase* Running(const std::vector<CFileItemBase*>& items)
{
    for (const CFileItemBase* item : items)
        if (item->status.load() == kStatusConverting)
            return item;
    return nullptr;
}

} // namespace

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART; // the engine's reads and writes go on until the cancel lands
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals)
        sigaction(s, &action, nullptr);
    // Lets the worker poll the same flag.
    SetWorkerInterrupt(&Interrupted);
}

bool Interrupted()
{
    return g_signal.load() != 0;
}

int InterruptedExitStatus()
{
    return 128 + g_signal.load();
}

void IntakePaths(const std::vector<std::string>& paths, CFileList& list, CliReport& report)
{
    std::vector<std::string> files;
    for (const auto& p : paths) {
        // Used to tell whether this argument added any file, so an empty argument is reported.
        std::size_t before = files.size();
        // Output folders are derived from the source's folder: work with absolute paths.
        std::error_code ec;
        auto absolute = std::filesystem::absolute(p, ec).lexically_normal();
        // Falls back to the raw path when absolute() fails.
        CollectPaths(ec ? p : absolute.string(), files);
        if (files.size() == before)
            report.Message("nothing to convert at " + p);
    }
    for (const auto& path : files) {
        // An interrupt ends intake early, and the total is then never set.
        if (Interrupted())
            return;
        Rejection rejection;
        if (!list.Intake(path, rejection))
            report.Add({path, FileResult::Refused, {}, rejection.code, rejection.reason});
    }
    report.SetTotal(list.Size());
}

FileOutcome OutcomeOf(const CFileItemBase& item, std::vector<std::string> outputs)
{
    FileOutcome o;
    o.source = item.sourcePath;
    // Any result other than success or cancel, including the not-run state, is reported as a
    // failure with the item's code and text.
    switch (item.result.load()) {
    case kResultSuccess:
        o.result = FileResult::Succeeded;
        o.outputs = std::move(outputs);
        return o;
    case kResultCancelled:
        o.result = FileResult::Cancelled;
        o.error = "用户取消";
        return o;
    default:
        o.result = FileResult::Failed;
        o.errorCode = item.errorCode.load();
        o.error = item.ErrorText();
        return o;
    }
}

MissionBatch::MissionBatch(CliReport& report, Describe describe) : report_(report), describe_(std::move(describe)) {}

void MissionBatch::OnMissionDone(CFileItemBase& item)
{
    // One done notice may stand for several outcomes, and each is added to the report.
    for (const FileOutcome& outcome : describe_(item))
        report_.Add(outcome);
}

void MissionBatch::OnBatchEnd()
{
    // Counted under the mutex, so Wait can't miss an end between its check and its wait.
    std::lock_guard lock(mutex_);
    ++ends_;
    changed_.notify_all();
}

int MissionBatch::Wait(CMissionManager& manager, const std::vector<CFileItemBase*>& items)
{
    bool cancelled = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        // A batch end notice may come between two queued items; the batch is over only
        // when nothing is queued any more and the worker has stopped.
        if (ends_ > 0 && manager.runningCount() == 0 && !AnyQueued(items))
            break;
        // Times out every 200 ms because a signal handler can't notify a condition variable, so
        // the interrupt flag and the progress are polled.
        changed_.wait_for(lock, std::chrono::milliseconds(200));
        if (Interrupted() && !cancelled) {
            cancelled = true;
            // The mutex is released around CancelAll and the report so that notices taking it,
            // such as OnBatchEnd, can run meanwhile.
            lock.unlock();
            report_.Message("Stopping…");
            manager.CancelAll();
            lock.lock();
        }
        if (const CFileItemBase* running = Running(items)) {
            lock.unlock();
            report_.Progress(running->fileName, running->progress.load());
            lock.lock();
        }
    }
    lock.unlock();
    // Waits for the worker to finish before reading the items' final results.
    manager.WaitIdle();
    // Items still waiting in the queue when the run was stopped never ran.
    for (const CFileItemBase* item : items)
        if (item->result.load() == kResultNotRun)
            report_.Add({item->sourcePath, FileResult::Cancelled, {}, 0, "用户取消"});
    // An interrupted run answers 128 plus the signal, whatever the files' results were.
    return cancelled ? InterruptedExitStatus() : report_.ExitStatus();
}

} // namespace pictavo::cli
