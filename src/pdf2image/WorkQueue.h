#pragma once
// A bounded queue of jobs run by a few worker threads, so that encoding overlaps rendering
// while at most a few rendered pages wait in memory.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pictavo {

class CWorkQueue {
public:
    // A job gets the abort flag to poll during long work and returns false on failure.
    using Job = std::function<bool(const std::atomic<bool>& abort)>;

    // `workers` threads (at least 1); Submit waits while `capacity` jobs are waiting.
    CWorkQueue(int workers, int capacity);
    ~CWorkQueue();  // aborts and joins
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    // Queues a job; false (job dropped) once the queue has failed or was aborted.
    bool Submit(Job job);
    // Runs every queued job to its end; false when any job failed or the queue was aborted.
    bool Finish();
    // Drops the waiting jobs, asks the running ones to stop, and waits for them.
    void Abort();
    bool Failed() const { return failed_.load(); }

private:
    void Work();
    void Join();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::thread> threads_;
    std::size_t capacity_;
    int busy_ = 0;
    bool closing_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<bool> failed_{false};
};

// Threads for encoding besides the rendering thread: one per core, at least 1, at most 4.
int EncoderThreadCount();

} // namespace pictavo
