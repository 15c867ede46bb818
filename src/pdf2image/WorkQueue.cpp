/*
 * Worker threads take jobs from a deque under one mutex, and every state change notifies the
 * single condition variable. Submit blocks while capacity jobs wait. The first failing job sets
 * failed_ and drops the waiting jobs, and Submit is refused after that. Finish lets the queue
 * drain, while Abort drops the jobs; both then join.
 */
#include "pdf2image/WorkQueue.h"

#include <algorithm>

namespace pictavo {

// Both counts are raised to 1, so Submit cannot wait forever on a zero capacity.
CWorkQueue::CWorkQueue(int workers, int capacity) : capacity_(static_cast<std::size_t>(std::max(capacity, 1)))
{
    for (int i = 0; i < std::max(workers, 1); ++i)
        threads_.emplace_back([this] { Work(); });
}

CWorkQueue::~CWorkQueue()
{
    Abort();
}

bool CWorkQueue::Submit(Job job)
{
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return jobs_.size() < capacity_ || abort_ || failed_ || closing_; });
    if (abort_ || failed_ || closing_)
        return false;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

void CWorkQueue::Work()
{
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || closing_ || abort_; });
        // An abort ends a worker even with jobs left, while closing ends it only once the deque is
        // empty.
        if (abort_ || (jobs_.empty() && closing_))
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        changed_.notify_all();
        // The job runs unlocked, so others can submit and run meanwhile.
        lock.unlock();
        bool ok = false;
        try {
            ok = job(abort_);
        } catch (...) {
            ok = false;
        }
        job = nullptr;  // free the job's page before taking the next one
        lock.lock();
        --busy_;
        if (!ok) {
            failed_ = true;
            jobs_.clear();
        }
        changed_.notify_all();
    }
}

void CWorkQueue::Join()
{
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

bool CWorkQueue::Finish()
{
    {
        std::lock_guard lock(lock_);
        closing_ = true;
        changed_.notify_all();
    }
    Join();
    // Read after Join, once every worker has stopped writing.
    return !failed_ && !abort_;
}

void CWorkQueue::Abort()
{
    {
        std::lock_guard lock(lock_);
        abort_ = true;
        closing_ = true;
        jobs_.clear();
        changed_.notify_all();
    }
    Join();
}

int EncoderThreadCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 4u));
}

} // namespace pictavo
