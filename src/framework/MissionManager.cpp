/*
 * Runs missions from one queue on worker slots. AddTask creates a mission through the factory and
 * queues it, and StartWorkers launches an async WorkProc for each idle slot. Each worker pops
 * missions until the queue is empty, then sends the batch-end notice if it was the last one
 * running. lock_ guards pending_, pendingMap_ and the slot fields; missionRefs_ counts a mission's
 * hold on its item from AddTask until Discard. runningCount_ and leaving_ together let WaitIdle
 * wait until each worker has also finished its batch-end notice.
 */
#include "framework/MissionManager.h"

#include <algorithm>
#include <exception>

namespace pictavo {

CMissionManager::CMissionManager(IMissionFactory& factory, IMissionListener& listener)
    : factory_(factory), listener_(listener)
{
    workers_.push_back(std::make_unique<CPWorkStatus>());
}

CMissionManager::~CMissionManager()
{
    // Cancels queued and running missions, waits for the workers to leave, then joins their
    // futures, so no worker touches the manager after it is destroyed.
    CancelAll();
    WaitIdle();
    JoinStoppedWorkers();
}

bool CMissionManager::RunningHere(const CFileItemBase& item) const
{
    // The slot fields are read without locking here; both callers hold lock_.
    return std::any_of(workers_.begin(), workers_.end(), [&](const auto& slot) {
        return slot->running && slot->current && &slot->current->Item() == &item;
    });
}

bool CMissionManager::IsBusy(const CFileItemBase& item) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The const_cast only adapts the key type for the map lookup.
    return pendingMap_.count(const_cast<CFileItemBase*>(&item)) > 0 || RunningHere(item);
}

// Takes the futures of stopped workers under the lock and waits for them without it: a worker
// that has left its loop still takes the lock for its last bookkeeping.
void CMissionManager::JoinStoppedWorkers()
{
    std::vector<std::future<int>> stopped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& slot : workers_) {
            if (!slot->running && slot->hasFuture) {
                stopped.push_back(std::move(slot->future));
                slot->hasFuture = false;
            }
        }
    }
    for (auto& future : stopped)
        future.wait();
}

void CMissionManager::AddTask(CFileItemBase& item)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A repeated add is ignored: an item that is queued, running or still held by a winding-down
    // mission is not queued twice.
    if (pendingMap_.count(&item) || RunningHere(item) || item.InUse())
        return;
    item.ClearError();
    item.status.store(kStatusConverting);
    item.phase.store(kPhaseQueued);
    std::unique_ptr<IMission> mission = factory_.CreateMission(item);
    // The factory may answer null; the item is put back to waiting and no reference is taken.
    if (!mission) {
        item.status.store(kStatusWaiting);
        item.phase.store(kPhaseIdle);
        return;
    }
    // The reference is taken before queueing and released by Discard once the mission is gone.
    ++item.missionRefs_;
    pendingMap_[&item] = mission.get();
    pending_.push_back(std::move(mission));
    StartWorkers();
}

void CMissionManager::Discard(std::unique_ptr<IMission> mission)
{
    CFileItemBase& item = mission->Item();
    // The mission is destroyed before the count drops, so InUse stays true until nothing refers to
    // the item any more.
    mission.reset();
    --item.missionRefs_;
}

void CMissionManager::CancelTask(CFileItemBase& item)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = pendingMap_.find(&item); it != pendingMap_.end()) {
        // A queued mission never ran, so the item is reset here directly without calling the
        // mission's Cancel; `result` is not touched.
        item.status.store(kStatusWaiting);
        item.phase.store(kPhaseIdle);
        item.progress.store(0.0);
        auto pos = std::find_if(pending_.begin(), pending_.end(),
                                [&](const auto& m) { return m.get() == it->second; });
        std::unique_ptr<IMission> mission = std::move(*pos);
        pending_.erase(pos);
        pendingMap_.erase(it);
        Discard(std::move(mission));
        return;
    }
    for (auto& slot : workers_) {
        // A running mission is cancelled through its Cancel; the slot is marked only when Cancel
        // accepts, which excludes an item that has already succeeded.
        if (slot->running && slot->current && &slot->current->Item() == &item && slot->current->Cancel())
            slot->cancelled = true;
    }
}

void CMissionManager::CancelAll()
{
    std::lock_guard<std::mutex> guard(lock_);
    while (!pending_.empty()) {
        std::unique_ptr<IMission> mission = std::move(pending_.front());
        pending_.pop_front();
        CFileItemBase& item = mission->Item();
        item.phase.store(kPhaseIdle);
        item.status.store(kStatusWaiting);
        item.progress.store(0.0);
        Discard(std::move(mission));
    }
    pendingMap_.clear();
    for (auto& slot : workers_) {
        if (slot->running && slot->current && slot->current->Cancel())
            slot->cancelled = true;
    }
}

void CMissionManager::WaitIdle()
{
    std::unique_lock<std::mutex> guard(lock_);
    // leaving_ counts workers between leaving their loop and finishing OnBatchEnd, so WaitIdle
    // returns only after those notices are done.
    idle_.wait(guard, [this] { return runningCount_.load() == 0 && leaving_ == 0; });
}

void CMissionManager::StartWorkers()
{
    for (auto& slot : workers_) {
        // Stops once every slot is running; with the one slot the constructor creates, at most one
        // worker runs.
        if (runningCount_.load() == static_cast<std::int32_t>(workers_.size()))
            break;
        if (slot->running)
            continue;
        slot->running = true;
        ++runningCount_;
        // The slot's previous worker may still be finishing its batch-end notice and needs the
        // lock that is held here. The new worker waits for it instead, outside the lock, so the
        // notices of two runs never cross and the caller never blocks.
        std::future<int> previous;
        if (slot->hasFuture)
            previous = std::move(slot->future);
        // The previous future moves into the new task, which waits on it outside lock_; the
        // future's waiting destructor therefore never runs on the caller's thread.
        slot->future = std::async(std::launch::async, [this, raw = slot.get(), prev = std::move(previous)]() mutable {
            if (prev.valid())
                prev.wait();
            prev = {};
            return WorkProc(raw);
        });
        slot->hasFuture = true;
    }
}

void CMissionManager::RunGuarded(IMission& mission)
{
    // A mission reports failures through its item; an escaping exception becomes one too.
    try {
        // Run's return value is ignored.
        mission.Run();
        return;
    } catch (const std::exception& e) {
        mission.Item().SetError(-1, e.what());
    } catch (...) {
        mission.Item().SetError(-1, "unexpected failure");
    }
    // Reached only after an exception, which marks the item failed and finished.
    mission.Item().phase.store(kPhaseFinished);
    mission.Item().status.store(kStatusFailed);
}

void CMissionManager::SetResult(CFileItemBase& item, bool cancelled)
{
    if (cancelled) {
        item.ReturnToWaiting();
        item.result.store(kResultCancelled);
        return;
    }
    std::lock_guard<std::mutex> guard(item.lock);
    // Failure is judged by text or status here; a nonzero errorCode without text does not count.
    const bool failed = !item.errorText.empty() || item.status.load() == kStatusFailed;
    item.result.store(failed ? kResultFailure : kResultSuccess);
}

int CMissionManager::WorkProc(CPWorkStatus* slot)
{
    bool last = false;
    for (;;) {
        std::unique_ptr<IMission> mission;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (pending_.empty()) {
                slot->running = false;
                slot->current = nullptr;
                // `last` is true only for the worker that brings the count to zero, so each worker
                // run sends at most one OnBatchEnd.
                last = --runningCount_ == 0;
                ++leaving_;
                break;
            }
            mission = std::move(pending_.front());
            pending_.pop_front();
            pendingMap_.erase(&mission->Item());
            slot->current = mission.get();
            // Cleared for each mission, so a cancel of the previous mission does not carry over.
            slot->cancelled = false;
        }
        RunGuarded(*mission);
        bool cancelled = false;
        {
            // After this no cancel can reach the mission: its outcome is settled.
            std::lock_guard<std::mutex> guard(lock_);
            cancelled = slot->cancelled;
            slot->current = nullptr;
        }
        CFileItemBase& item = mission->Item();
        // The result is set before OnMissionDone, so the listener can read it.
        SetResult(item, cancelled);
        listener_.OnMissionDone(item);
        // The mission is discarded only after the listener returns, so the item is still held
        // while the listener handles it.
        Discard(std::move(mission));
    }
    if (last)
        listener_.OnBatchEnd();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // leaving_ drops under the lock and the waiters are woken after it is released, so
        // WaitIdle sees both counts at zero.
        --leaving_;
    }
    idle_.notify_all();
    return 0;
}

} // namespace pictavo
