#pragma once
// Runs a module's missions, one file at a time, on its own worker. All operations are called
// on one controlling thread (the UI thread or the command line's main thread); the worker
// reports through IMissionListener.
//
// A module names its manager by deriving: class CPDF2ImageMissionManager : public
// CMissionManager { using CMissionManager::CMissionManager; };
#include "framework/Mission.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pictavo {

class CMissionManager {
public:
    // One worker slot.
    struct CPWorkStatus {
        std::future<int> future; // the last launch of WorkProc on this slot
        bool hasFuture = false;
        bool running = false;     // a worker is active on this slot
        IMission* current = nullptr;
        bool cancelled = false;   // the current mission was cancelled through the manager
    };

    // `factory` and `listener` must outlive the manager.
    CMissionManager(IMissionFactory& factory, IMissionListener& listener);
    // Cancels everything and waits for the worker. The listener must still answer then.
    virtual ~CMissionManager();
    CMissionManager(const CMissionManager&) = delete;
    CMissionManager& operator=(const CMissionManager&) = delete;

    // Queues a mission for the item (status 1, phase 1, error cleared) and starts the worker.
    // An item that a mission still refers to (queued, running, or being reported) is left
    // unchanged.
    void AddTask(CFileItemBase& item);
    // A queued item goes back to status/phase/progress 0 and its mission is discarded (no
    // done notice); a running one is asked to stop (its done notice has result 2).
    void CancelTask(CFileItemBase& item);
    // CancelTask for every queued and running item.
    void CancelAll();

    // Number of active workers (0 or 1).
    std::int32_t runningCount() const { return runningCount_.load(); }
    // True while the item is queued or running here.
    bool IsBusy(const CFileItemBase& item) const;
    // Blocks until no worker is active. Never call it on a thread that handles the notices.
    void WaitIdle();

protected:
    void StartWorkers();    // with `lock_` held
    int WorkProc(CPWorkStatus* slot);

private:
    bool RunningHere(const CFileItemBase& item) const; // with `lock_` held
    void JoinStoppedWorkers();
    void Discard(std::unique_ptr<IMission> mission);
    static void RunGuarded(IMission& mission);
    static void SetResult(CFileItemBase& item, bool cancelled);

    IMissionFactory& factory_;
    IMissionListener& listener_;
    std::map<CFileItemBase*, IMission*> pendingMap_;
    std::vector<std::unique_ptr<CPWorkStatus>> workers_;
    std::deque<std::unique_ptr<IMission>> pending_;
    mutable std::mutex lock_;
    std::condition_variable idle_;
    int leaving_ = 0; // workers that left their loop but have not finished their notices
    std::atomic<std::int32_t> runningCount_{0};
};

} // namespace pictavo
