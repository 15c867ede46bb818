/*
 * Exercises CTaskPool, which takes jobs keyed by string and refuses a key while a job with that
 * key is queued or running. The tests cover at most a set number of workers running in insertion
 * order, cancelling one job or all of them, listener messages when workers idle and leave, and
 * cancel-and-wait on destruction. Gate holds a Job inside Execute until a test opens it, freezing
 * the pool in a known state. Recorder logs starts, finishes and cancellations under one mutex and
 * tracks peak concurrency. Tests wait on these condition variables or on the listener's
 * workers-gone message, and read results only after such a wait.
 */
#include "image/TaskPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace pictavo {
namespace {

using namespace std::chrono_literals;

// Opens once; every waiter passes from then on.
class Gate {
public:
    // open_ is set under the mutex before notifying, so a waiter checking the predicate cannot
    // miss the opening. Open may be called more than once.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers spurious wakeups and a Wait that comes after Open.
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Every list is guarded by mutex_. The getters return copies, so tests compare them without
// holding the lock.
class Recorder {
public:
    void Started(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        started_.push_back(id);
        // Tracks the peak of jobs inside Execute at once. running_ rises here and falls only in
        // Finished, so a job cancelled before it starts never counts.
        maxRunning_ = std::max(maxRunning_, ++running_);
        cv_.notify_all();
    }
    void Finished(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(id);
        --running_;
        cv_.notify_all();
    }
    void Cancelled(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_.push_back(id);
        cv_.notify_all();
    }
    // Returns once at least `count` jobs have started, earlier starts included.
    void WaitStarted(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return started_.size() >= count; });
    }
    std::vector<int> started() { std::lock_guard<std::mutex> l(mutex_); return started_; }
    std::vector<int> finished() { std::lock_guard<std::mutex> l(mutex_); return finished_; }
    // In id order: the order of the calls is not part of the contract.
    std::vector<int> cancelled() {
        std::lock_guard<std::mutex> l(mutex_);
        std::vector<int> ids = cancelled_;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int maxRunning() { std::lock_guard<std::mutex> l(mutex_); return maxRunning_; }

private:
    std::mutex mutex_;
    // The offset is written before the loop builds the IFD, and only the pixels' starting position
    // fills it: 8 + ifdSize + valuesSize.
    std::condition_variable cv_;
    std::vector<int> started_, finished_, cancelled_;
    int running_ = 0;
    int maxRunning_ = 0;
};

// Cancelling only records the call: a Job inside Execute keeps waiting on its gate and still
// records Finished once the gate opens.
class Job : public ITask {
public:
    Job(Recorder& recorder, int id, Gate* gate = nullptr) : recorder_(recorder), id_(id), gate_(gate) {}
    void Execute() override {
        recorder_.Started(id_);
        if (gate_ != nullptr)
            gate_->Wait();
        recorder_.Finished(id_);
    }
    void OnCancel() override { recorder_.Cancelled(id_); }

private:
    Recorder& recorder_;
    int id_;
    Gate* gate_;
};

// Collects the pool's messages; WaitGone returns once 1957 has arrived `count` times.
class Listener : public ITaskPoolListener {
public:
    // The message and the user value are appended in pairs under the lock, so the two lists stay
    // index-aligned.
    void OnTaskPoolMessage(int message, std::intptr_t userValue, CTaskPool&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
        values_.push_back(userValue);
        cv_.notify_all();
    }
    void WaitGone(int count = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts every Gone message seen so far, so a second wait needs a count of 2.
        cv_.wait(lock, [&] { return std::count(messages_.begin(), messages_.end(), kMsgPoolWorkersGone) >= count; });
    }
    std::vector<int> messages() { std::lock_guard<std::mutex> l(mutex_); return messages_; }
    std::vector<std::intptr_t> values() { std::lock_guard<std::mutex> l(mutex_); return values_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int> messages_;
    std::vector<std::intptr_t> values_;
};

TEST(JNVector, KeepsOrderAndRenumbersOnRemoval) {
    JNVector<std::string, int> vector;
    EXPECT_TRUE(vector.Add("b", 1));
    EXPECT_TRUE(vector.Add("a", 2));
    EXPECT_TRUE(vector.Add("c", 3));
    // A duplicate key is refused and the first value kept, as Get("a") == 2 shows below.
    EXPECT_FALSE(vector.Add("a", 9));
    EXPECT_EQ(vector.Keys(), (std::vector<std::string>{"a", "b", "c"}));
    // Positions follow insertion order while Keys() comes back sorted: index 0 is "b", the first
    // one added.
    vector.RemoveAt(0);
    EXPECT_FALSE(vector.Contains("b"));
    EXPECT_EQ(vector.Get("a"), 2);
    EXPECT_EQ(vector.Get("c"), 3);
    // After the removal the positions close up: "a" is at 0 and "c" moves from 2 to 1.
    EXPECT_EQ(vector.GetAt(1), 3);
    try {
        vector.Get("b");
        FAIL() << "no error for a missing key";
    } catch (const std::out_of_range& e) {
        // Compared as exact text, so any change to the message wording fails this test.
        EXPECT_STREQ(e.what(), "call JNVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
    vector.Clear();
    EXPECT_EQ(vector.Size(), 0u);
}

TEST(TaskPool, IgnoresAKeyWhileItIsQueuedOrRunningAndTakesItAgainAfterwards) {
    Recorder recorder;
    Gate gate;
    auto listener = std::make_shared<Listener>();
    // With one worker, job 1 blocks on the gate and job 2 stays queued, so both keys are busy
    // during the checks.
    CTaskPool pool(1);
    pool.SetNotifyListener(listener, 42);
    ASSERT_TRUE(pool.AddTask("convert|a", std::make_shared<Job>(recorder, 1, &gate)));
    ASSERT_TRUE(pool.AddTask("convert|b", std::make_shared<Job>(recorder, 2)));
    recorder.WaitStarted(1);
    EXPECT_FALSE(pool.AddTask("convert|a", std::make_shared<Job>(recorder, 3)));  // running
    EXPECT_FALSE(pool.AddTask("convert|b", std::make_shared<Job>(recorder, 4)));  // waiting
    EXPECT_EQ(pool.Keys(), (std::vector<std::string>{"convert|a", "convert|b"}));
    gate.Open();
    // Only after the workers leave are both jobs done and both keys released.
    listener->WaitGone();
    EXPECT_EQ(recorder.finished(), (std::vector<int>{1, 2}));
    EXPECT_EQ(pool.Size(), 0u);
    // The same key is accepted once its job has left the pool. The pool then starts a worker
    // again, which sends a second Gone message.
    EXPECT_TRUE(pool.AddTask("convert|a", std::make_shared<Job>(recorder, 5)));
    listener->WaitGone(2);
    EXPECT_EQ(recorder.finished(), (std::vector<int>{1, 2, 5}));
}

TEST(TaskPool, RunsAtMostTheLimitAtOnceInInsertionOrder) {
    Recorder recorder;
    Gate gate;
    auto listener = std::make_shared<Listener>();
    CTaskPool pool(2);
    pool.SetNotifyListener(listener);
    for (int id = 0; id < 5; ++id)
        pool.AddTask("job" + std::to_string(id), std::make_shared<Job>(recorder, id, &gate));
    recorder.WaitStarted(2);
    // Jobs 2 to 4 wait behind the two gated ones. This shows the limit of 2, and that the first
    // two taken are the first two added.
    EXPECT_EQ(recorder.started(), (std::vector<int>{0, 1}));
    gate.Open();
    listener->WaitGone();
    // Two workers take the rest in order, but either may record its start first.
    std::vector<int> started = recorder.started();
    // The first two starts are fixed, so only the later ones are sorted before comparing.
    std::sort(started.begin() + 2, started.end());
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(recorder.maxRunning(), 2);
}

TEST(TaskPool, CancellingAWaitingJobCallsOnCancelAtOnceAndItNeverRuns) {
    Recorder recorder;
    Gate gate;
    auto listener = std::make_shared<Listener>();
    CTaskPool pool(1);
    pool.SetNotifyListener(listener);
    pool.AddTask("a", std::make_shared<Job>(recorder, 1, &gate));
    auto waiting = std::make_shared<Job>(recorder, 2);
    pool.AddTask("b", waiting);
    recorder.WaitStarted(1);
    EXPECT_TRUE(pool.CancelByKey("b"));
    // Checked without waiting, because OnCancel runs inside CancelByKey itself.
    EXPECT_EQ(recorder.cancelled(), (std::vector<int>{2}));
    EXPECT_FALSE(pool.Contains("b"));
    // A cancelled job carries the kCancelled bit in its state.
    EXPECT_TRUE(waiting->State() & ITask::kCancelled);
    EXPECT_FALSE(pool.CancelByKey("missing"));
    gate.Open();
    listener->WaitGone();
    EXPECT_EQ(recorder.started(), (std::vector<int>{1}));
}

TEST(TaskPool, CancelAllMarksTheRunningJobAndRemovesTheWaitingOnes) {
    Recorder recorder;
    Gate gate;
    auto listener = std::make_shared<Listener>();
    CTaskPool pool(1);
    pool.SetNotifyListener(listener);
    auto running = std::make_shared<Job>(recorder, 1, &gate);
    pool.AddTask("r", running);
    for (int id = 2; id <= 4; ++id)
        pool.AddTask("w" + std::to_string(id), std::make_shared<Job>(recorder, id));
    recorder.WaitStarted(1);
    // Running job 1 gets OnCancel but stays listed until Execute returns. Jobs 2 to 4 are dropped
    // from the queue.
    pool.CancelAll(false);
    EXPECT_EQ(recorder.cancelled(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(pool.Keys(), (std::vector<std::string>{"r"}));
    EXPECT_TRUE(running->State() & ITask::kRunning);
    EXPECT_TRUE(running->State() & ITask::kCancelled);
    pool.CancelAll(false);  // OnCancel is called once per job
    EXPECT_EQ(recorder.cancelled().size(), 4u);
    gate.Open();
    // Cancelling did not stop job 1: it ends only when the gate opens, and the pool is empty
    // afterwards.
    listener->WaitGone();
    EXPECT_EQ(recorder.started(), (std::vector<int>{1}));
    EXPECT_EQ(pool.Size(), 0u);
}

TEST(TaskPool, TellsTheListenerWhenTheLastWorkerEnds) {
    Recorder recorder;
    auto listener = std::make_shared<Listener>();
    CTaskPool pool(3);
    pool.SetNotifyListener(listener, 7);
    pool.AddTask("only", std::make_shared<Job>(recorder, 1));
    listener->WaitGone();
    // Exactly one Idle message and then one Gone message, each carrying the user value 7 given to
    // SetNotifyListener.
    EXPECT_EQ(listener->messages(), (std::vector<int>{kMsgPoolWorkersIdle, kMsgPoolWorkersGone}));
    EXPECT_EQ(listener->values(), (std::vector<std::intptr_t>{7, 7}));
    EXPECT_EQ(pool.RunningWorkers(), 0);
}

// A job added just as the last worker finds nothing to do must still run.
TEST(TaskPool, NeverStrandsAJobAddedWhileTheWorkerLeaves) {
    Recorder recorder;
    CTaskPool pool(1);
    // 300 rounds give the race many chances. Each round waits for its job before adding the next,
    // so every add meets a worker that has just run out of work.
    for (int i = 0; i < 300; ++i) {
        std::promise<void> done;
        auto future = done.get_future();
        struct Signal : ITask {
            std::promise<void>& done;
            explicit Signal(std::promise<void>& d) : done(d) {}
            void Execute() override { done.set_value(); }
            void OnCancel() override {}
        };
        ASSERT_TRUE(pool.AddTask("k" + std::to_string(i), std::make_shared<Signal>(done)));
        // The 60-second limit turns a stranded job into a failure instead of a hung test.
        ASSERT_EQ(future.wait_for(60s), std::future_status::ready) << "job " << i << " never ran";
    }
}

TEST(TaskPool, DestructionCancelsAndWaitsForTheRunningJob) {
    // Like a conversion, this job stops once it is told to.
    struct Stoppable : Job {
        // Keeps its own reference to the gate so that OnCancel can open it.
        Stoppable(Recorder& recorder, int id, Gate& gate) : Job(recorder, id, &gate), gate_(gate) {}
        void OnCancel() override {
            Job::OnCancel();
            // Opening the gate lets the blocked Execute return, so the pool's destructor can wait
            // for it without hanging.
            gate_.Open();
        }
        Gate& gate_;
    };
    Recorder recorder;
    Gate gate;
    {
        CTaskPool pool(1);
        pool.AddTask("a", std::make_shared<Stoppable>(recorder, 1, gate));
        pool.AddTask("b", std::make_shared<Job>(recorder, 2));
        recorder.WaitStarted(1);
    }
    // The pool was destroyed while job 1 was blocked and job 2 was queued. Job 1 finished because
    // its OnCancel opened the gate; job 2 was only cancelled and never started.
    EXPECT_EQ(recorder.finished(), (std::vector<int>{1}));
    EXPECT_EQ(recorder.cancelled(), (std::vector<int>{1, 2}));
}

TEST(TaskPool, ImageLimitIsEveryHardwareThread) {
    const int threads = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may report 0 when the count is unknown, hence the floor of 1.
    EXPECT_EQ(DefaultImageWorkerLimit(), std::max(1, threads));
}

} // namespace
} // namespace pictavo
