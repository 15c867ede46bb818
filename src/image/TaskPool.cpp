/*
 * Runs keyed jobs on worker threads. AddTask stores a job in the table and starts a worker while
 * fewer than the limit run; each worker claims the first waiting job, runs it, removes it and
 * loops until LeaveIfIdle finds nothing left. Separate mutexes guard the table, the counters with
 * the limit, the worker threads and the listener, while each job's own lock makes claiming and
 * cancelling exclusive. Finished threads are joined when the next worker starts, or all together
 * by CancelAll(true).
 */
#include "image/TaskPool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>

namespace pictavo {
namespace {

void DebugLog(const std::string& text) {
    // Any value of the variable turns logging on.
    if (std::getenv("PICTAVO_DEBUG") != nullptr)
        std::fprintf(stderr, "%s", text.c_str());
}

} // namespace

std::thread::id ITask::WorkerThread() const {
    std::lock_guard<std::mutex> guard(lock_);
    return thread_;
}

// A limit of 0 or less becomes 1.
CTaskPool::CTaskPool(int workerLimit) : limit_(std::max(1, workerLimit)) {}

CTaskPool::~CTaskPool() {
    CancelAll(true);
}

void CTaskPool::SetWorkerLimit(int limit) {
    std::lock_guard<std::mutex> guard(countersLock_);
    // Running jobs are not stopped; workers above a lowered limit leave at their next loop.
    limit_ = std::max(1, limit);
}

int CTaskPool::WorkerLimit() const {
    std::lock_guard<std::mutex> guard(countersLock_);
    return limit_;
}

int CTaskPool::RunningWorkers() const {
    // Read without the counter lock, so the value may already be stale.
    return running_.load();
}

bool CTaskPool::AddTask(const std::string& key, std::shared_ptr<ITask> task) {
    if (!task)
        return false;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        if (!table_.Add(key, std::move(task)))
            return false;
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(countersLock_);
        start = running_.load() < limit_;
    }
    if (start)
        StartWorker();
    return true;
}

bool CTaskPool::Contains(const std::string& key) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return table_.Contains(key);
}

std::shared_ptr<ITask> CTaskPool::GetAt(std::size_t position) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    // An out-of-range position gives null.
    return position < table_.Size() ? table_.GetAt(position) : nullptr;
}

std::shared_ptr<ITask> CTaskPool::FindFirst(int mask) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    for (std::size_t i = 0; i < table_.Size(); ++i) {
        const auto& task = table_.GetAt(i);
        // Every bit of the mask must be set, so a mask of 0 matches the first job.
        if ((task->State() & mask) == mask)
            return task;
    }
    return nullptr;
}

std::vector<std::string> CTaskPool::Keys() const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return table_.Keys();
}

std::size_t CTaskPool::Size() const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return table_.Size();
}

bool CTaskPool::Remove(const std::shared_ptr<ITask>& task) {
    std::lock_guard<std::mutex> guard(tableLock_);
    for (std::size_t i = 0; i < table_.Size(); ++i) {
        // Compares pointers and removes only the first match.
        if (table_.GetAt(i) == task) {
            table_.RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool CTaskPool::HasWaitingJob() const {
    return FindFirst(ITask::kWaiting) != nullptr;
}

void CTaskPool::StartWorker() {
    std::lock_guard<std::mutex> guard(workersLock_);
    // Joins dead threads first, so the worker list does not grow with them.
    ReapFinishedWorkers();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> startedPromise;
    auto startedFuture = startedPromise.get_future();
    std::thread thread([this, finished, promise = std::move(startedPromise)]() mutable {
        {
            std::lock_guard<std::mutex> counters(countersLock_);
            // Counted on the new thread itself, before the starter is released.
            ++running_;
            ++started_;
        }
        promise.set_value();
        WorkLoop(finished);
    });
    // Once this returns, running_ includes the new worker, so the next AddTask sees it.
    startedFuture.wait();
    workers_.push_back({std::move(thread), std::move(finished)});
}

void CTaskPool::ReapFinishedWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<ITask> CTaskPool::ClaimNext() {
    for (;;) {
        std::shared_ptr<ITask> task = FindFirst(ITask::kWaiting);
        if (!task)
            return nullptr;
        std::lock_guard<std::mutex> guard(task->lock_);
        if (task->state_ & ITask::kWaiting) {
            // Swaps waiting for running and keeps the other bits.
            task->state_ = (task->state_.load() & ~ITask::kWaiting) | ITask::kRunning;
            task->thread_ = std::this_thread::get_id();
            return task;
        }
        // Claimed or cancelled meanwhile: look again.
    }
}

bool CTaskPool::LeaveIfIdle(bool& runningZero, bool& startedZero) {
    std::lock_guard<std::mutex> guard(countersLock_);
    // Checked under the counter lock so that a job added now either is seen here or finds
    // this worker already gone and starts another.
    if (limit_ >= running_.load() && HasWaitingJob())
        return false;
    // Each flag is true only for the worker that brought that count to 0, so each message is sent
    // once per fall.
    runningZero = --running_ == 0;
    startedZero = --started_ == 0;
    return true;
}

void CTaskPool::WorkLoop(std::shared_ptr<std::atomic<bool>> finished) {
    bool runningZero = false;
    bool startedZero = false;
    for (;;) {
        bool overLimit = false;
        {
            std::lock_guard<std::mutex> guard(countersLock_);
            // A worker over the limit claims nothing; LeaveIfIdle then lets it leave even while
            // jobs wait.
            overLimit = limit_ < running_.load();
        }
        std::shared_ptr<ITask> task = overLimit ? nullptr : ClaimNext();
        if (!task) {
            if (LeaveIfIdle(runningZero, startedZero))
                break;
            continue;
        }
        // Runs with no pool lock held.
        task->Execute();
        // The job leaves the table after it runs, whether it finished or was cancelled.
        Remove(task);
    }
    if (runningZero)
        Notify(kMsgPoolWorkersIdle);
    if (startedZero)
        Notify(kMsgPoolWorkersGone);
    // Set last, so a later join only waits for the thread to return.
    finished->store(true);
}

bool CTaskPool::CancelJob(const std::shared_ptr<ITask>& task) {
    bool removed = false;
    bool notify = false;
    {
        std::lock_guard<std::mutex> guard(task->lock_);
        // A second cancel returns false and does not call OnCancel again.
        if (task->state_ & ITask::kCancelled)
            return false;  // OnCancel has been called already
        if (task->state_ & ITask::kRunning) {
            // A running job is only flagged; its own code must notice the cancel.
            task->state_ |= ITask::kCancelRequested;
        } else {
            task->state_ = (task->state_.load() & ~ITask::kWaiting) | ITask::kCancelRequested;
            // Lock order here is job lock, then table lock.
            removed = Remove(task);
        }
        // Both branches above set the request bit, so the job becomes cancelled at once and
        // OnCancel is scheduled.
        if (task->state_ & ITask::kCancelRequested) {
            task->state_ = (task->state_.load() & ~ITask::kCancelRequested) | ITask::kCancelled;
            notify = true;
        }
    }
    // Called after the job lock is released.
    if (notify)
        task->OnCancel();
    return removed;
}

bool CTaskPool::CancelByKey(const std::string& key) {
    std::shared_ptr<ITask> task;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        if (!table_.Contains(key))
            return false;
        task = table_.Get(key);
    }
    // True whenever the key existed, even if the job was already cancelled.
    CancelJob(task);
    return true;
}

void CTaskPool::CancelAll(bool join) {
    // A snapshot: a job that finishes meanwhile must not shift the others out of reach.
    std::vector<std::shared_ptr<ITask>> jobs;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        for (std::size_t i = 0; i < table_.Size(); ++i)
            jobs.push_back(table_.GetAt(i));
    }
    // Waiting jobs first: a running job told to stop frees its worker, which must not find
    // them still waiting.
    for (const auto& task : jobs)
        if (!(task->State() & ITask::kRunning))
            CancelJob(task);
    // Reaches the running jobs; any already cancelled return early.
    for (const auto& task : jobs)
        CancelJob(task);
    if (!join)
        return;
    for (;;) {
        Worker worker;
        {
            std::lock_guard<std::mutex> guard(workersLock_);
            if (workers_.empty())
                break;
            // Workers are taken out one at a time and joined outside the lock, so StartWorker is
            // not blocked meanwhile.
            worker = std::move(workers_.front());
            workers_.erase(workers_.begin());
        }
        std::ostringstream text;
        text << "线程取消： id " << worker.thread.get_id() << "\n";
        DebugLog(text.str());
        // Joining its own thread would throw, so a worker running this from its notification
        // detaches itself.
        if (worker.thread.get_id() == std::this_thread::get_id())
            worker.thread.detach();  // called from a worker's own notification
        else
            worker.thread.join();
    }
    std::lock_guard<std::mutex> guard(tableLock_);
    // Cleared only after every worker has been joined.
    table_.Clear();
}

void CTaskPool::SetNotifyListener(std::shared_ptr<ITaskPoolListener> listener, std::intptr_t userValue) {
    std::lock_guard<std::mutex> guard(notifyLock_);
    listener_ = std::move(listener);
    userValue_ = userValue;
}

void CTaskPool::Notify(int message) {
    std::shared_ptr<ITaskPoolListener> listener;
    std::intptr_t userValue = 0;
    {
        std::lock_guard<std::mutex> guard(notifyLock_);
        // Copied under the lock and called without it, so the listener can be replaced during the
        // call while this copy keeps it alive.
        listener = listener_;
        userValue = userValue_;
    }
    if (listener)
        listener->OnTaskPoolMessage(message, userValue, *this);
}

// Every hardware thread runs a picture: JPEG re-encoding and most coders use one thread each,
// and ImageMagick's own threads are limited to one while several workers run.
int DefaultImageWorkerLimit() {
    // hardware_concurrency may return 0, which becomes 1.
    const unsigned threads = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int>(threads));
}

} // namespace pictavo
