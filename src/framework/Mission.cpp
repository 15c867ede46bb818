/*
 * Implements the shared cancel and run bookkeeping of missions. The mission mutex orders Cancel
 * against BeginRun, FailWith, FinishRun and KeepCancel. A cancel therefore lands either before the
 * run begins, and BeginRun answers false, or during it, and the run's end returns the item to
 * waiting. cancelled_ is only ever set to true here.
 */
#include "framework/Mission.h"

namespace pictavo {

bool CMissionBase::Cancel()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // A succeeded item is left alone; the false answer keeps the manager from marking its slot
    // cancelled.
    if (item_.status.load() == kStatusSucceeded)
        return false;
    cancelled_.store(true);
    {
        // The item lock is taken inside the mission mutex because errorText and outputPath need
        // it; FinishRun nests the two locks in the same order.
        std::lock_guard<std::mutex> itemGuard(item_.lock);
        item_.phase.store(kPhaseIdle);
        item_.status.store(kStatusWaiting);
        item_.errorCode.store(kErrorUserStopped);
        item_.errorText = kTextUserStopped;
        item_.outputPath.clear();
    }
    OnCancel();
    return true;
}

std::string CMissionBase::LastError() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lastError_;
}

bool CMissionBase::BeginRun()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (cancelled_.load())
        return false;
    item_.ClearError();
    item_.status.store(kStatusConverting);
    item_.phase.store(kPhaseQueued);
    return true;
}

void CMissionBase::OnProgress(double percent)
{
    item_.progress.store(percent);
    KeepCancel();
}

void CMissionBase::KeepCancel()
{
    // A converter clears its own flag when it starts: a cancel that came between BeginRun and
    // that start is handed to it again at its first report.
    if (!cancelled_.load())
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    OnCancel();
}

void CMissionBase::OnError(std::int32_t code, const std::string& message)
{
    // The item lock and the mission mutex are taken one after the other here, not nested.
    item_.SetError(code, message);
    std::lock_guard<std::mutex> guard(mutex_);
    lastError_ = message;
}

void CMissionBase::FailWith(std::int32_t code, const std::string& message)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // A cancel wins over the failure: the item goes back to waiting instead of failed.
    if (cancelled_.load()) {
        item_.ReturnToWaiting();
        return;
    }
    item_.SetError(code, message);
    lastError_ = message;
    item_.phase.store(kPhaseFinished);
    item_.status.store(kStatusFailed);
}

CMissionBase::RunEnd CMissionBase::FinishRun()
{
    std::lock_guard<std::mutex> guard(mutex_);
    item_.phase.store(kPhaseFinished);
    if (cancelled_.load()) {
        // A cancelled mission always leaves its item waiting, whatever the converter reported.
        item_.ReturnToWaiting();
        return RunEnd::Cancelled;
    }
    std::lock_guard<std::mutex> itemGuard(item_.lock);
    // Either a nonzero code or any text counts as failure, so an error reported with code 0 but a
    // message still fails the run.
    if (item_.errorCode.load() != 0 || !item_.errorText.empty()) {
        lastError_ = item_.errorText;
        item_.status.store(kStatusFailed);
        item_.outputPath.clear();
        return RunEnd::Failed;
    }
    item_.status.store(kStatusSucceeded);
    item_.progress.store(100.0);
    return RunEnd::Succeeded;
}

} // namespace pictavo
