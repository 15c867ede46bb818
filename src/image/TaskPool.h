#pragma once
// A small worker pool whose jobs carry text keys: at most one job per key, waiting jobs start
// in the order they were added on up to a fixed number of workers, one job or all jobs can be
// cancelled, and a listener hears when the workers have run out of work. Workers are started
// on demand and end when no waiting job is left, so an idle pool has no threads.
#include "image/JNVector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pictavo {

class CTaskPool;

// Sent when the number of running workers falls to 0, then when the started workers do.
inline constexpr int kMsgPoolWorkersIdle = 1956;
inline constexpr int kMsgPoolWorkersGone = 1957;

class ITask {
public:
    enum StateBits : int { kWaiting = 1, kRunning = 2, kCancelRequested = 4, kCancelled = 8 };

    virtual ~ITask() = default;
    // Runs the job on the calling worker thread.
    virtual void Execute() = 0;
    // Called once when the job is cancelled, without any pool lock held. A running job keeps
    // running until its own code notices the cancel.
    virtual void OnCancel() = 0;
    virtual int Kind() const { return 1; }

    // Read without the job's lock, so the table can be searched under the table lock alone.
    int State() const { return state_.load(); }
    // The worker thread that runs (or ran) the job.
    std::thread::id WorkerThread() const;

private:
    friend class CTaskPool;
    mutable std::mutex lock_;  // guards changes of the state
    std::atomic<int> state_{kWaiting};
    std::thread::id thread_;
};

class ITaskPoolListener {
public:
    virtual ~ITaskPoolListener() = default;
    // Called on the worker thread whose leaving made the count fall to 0, with no pool lock
    // held. The window posts it on as a message; the command line handles it here.
    virtual void OnTaskPoolMessage(int message, std::intptr_t userValue, CTaskPool& pool) = 0;
};

class CTaskPool {
public:
    explicit CTaskPool(int workerLimit = 1);
    // Cancels every job and joins every worker.
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    void SetWorkerLimit(int limit);
    int WorkerLimit() const;

    // Appends the job under `key` and starts a worker while fewer than the limit run. A key
    // already present (waiting or running) is ignored: false.
    bool AddTask(const std::string& key, std::shared_ptr<ITask> task);
    bool Contains(const std::string& key) const;
    std::shared_ptr<ITask> GetAt(std::size_t position) const;
    // The first job, in table order, whose state has every bit of `mask`.
    std::shared_ptr<ITask> FindFirst(int mask) const;
    std::vector<std::string> Keys() const;
    std::size_t Size() const;
    // Removes the first entry holding `task`.
    bool Remove(const std::shared_ptr<ITask>& task);

    // Cancels the job under `key`; false when there is none.
    bool CancelByKey(const std::string& key);
    // Cancels every job; with `join`, also waits for every worker and clears the table.
    void CancelAll(bool join);

    // Where the pool's messages go (null: nowhere); the listener is kept alive while it is called.
    void SetNotifyListener(std::shared_ptr<ITaskPoolListener> listener, std::intptr_t userValue = 0);

    int RunningWorkers() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void StartWorker();
    void WorkLoop(std::shared_ptr<std::atomic<bool>> finished);
    std::shared_ptr<ITask> ClaimNext();
    // Leaves the loop when nothing waits: true, with the counters lowered.
    bool LeaveIfIdle(bool& runningZero, bool& startedZero);
    bool HasWaitingJob() const;
    // True when the job was waiting and has been taken out of the table.
    bool CancelJob(const std::shared_ptr<ITask>& task);
    void Notify(int message);
    void ReapFinishedWorkers();

    mutable std::mutex workersLock_;
    std::vector<Worker> workers_;

    mutable std::mutex countersLock_;
    std::atomic<int> running_{0};
    std::atomic<int> started_{0};
    int limit_;

    mutable std::mutex tableLock_;
    JNVector<std::string, std::shared_ptr<ITask>> table_;

    mutable std::mutex notifyLock_;
    std::shared_ptr<ITaskPoolListener> listener_;
    std::intptr_t userValue_ = 0;
};

// The image module's worker limit: half the hardware threads, at least 1.
int DefaultImageWorkerLimit();

} // namespace pictavo
