#include "framework/MissionManager.h"

#include "FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace pictavo {
namespace {

using test::CTestMissionManager;
using test::Probe;
using test::TestFactory;
using test::TestItem;

class MissionManagerTest : public ::testing::Test {
protected:
    TestItem& item(const std::string& title)
    {
        items.emplace_back("/virtual/" + title + ".pdf");
        return items.back();
    }
    void expectWaiting(const test::DoneRecord& r)
    {
        EXPECT_EQ(r.status, kStatusWaiting);
        EXPECT_EQ(r.phase, kPhaseIdle);
        EXPECT_EQ(r.progress, 0.0);
        EXPECT_EQ(r.errorCode, 0);
        EXPECT_EQ(r.errorText, "");
        EXPECT_EQ(r.outputPath, "");
    }

    // Declared so that the manager goes first, then the items, then the probe.
    Probe probe;
    TestFactory factory{probe};
    std::deque<TestItem> items;
    CTestMissionManager manager{factory, probe};
};

TEST_F(MissionManagerTest, SuccessfulRunWalksTheStateTable)
{
    TestItem& a = item("a");
    manager.AddTask(a);
    EXPECT_EQ(a.status.load(), kStatusConverting);
    EXPECT_EQ(a.phase.load(), kPhaseQueued);
    probe.WaitFor("at:a:run");
    EXPECT_EQ(manager.runningCount(), 1);
    EXPECT_TRUE(a.InUse());
    EXPECT_EQ(a.progress.load(), 40.0);
    probe.Open("a:run");
    probe.WaitForBatchEnds(1);

    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "batchEnd"}));
    const auto done = probe.Done().at(0);
    EXPECT_EQ(done.status, kStatusSucceeded);
    EXPECT_EQ(done.phase, kPhaseFinished);
    EXPECT_EQ(done.progress, 100.0);
    EXPECT_EQ(done.outputPath, "/out/a");
    manager.WaitIdle();
    EXPECT_EQ(manager.runningCount(), 0);
    EXPECT_FALSE(a.InUse());
    EXPECT_EQ(probe.alive.load(), 0); // the mission is gone after its notice
}

TEST_F(MissionManagerTest, FailedRunKeepsItsError)
{
    TestItem& a = item("a");
    a.script.fail = true;
    a.script.holdInRun = false;
    manager.AddTask(a);
    probe.WaitForBatchEnds(1);
    const auto done = probe.Done().at(0);
    EXPECT_EQ(done.result, kResultFailure);
    EXPECT_EQ(done.status, kStatusFailed);
    EXPECT_EQ(done.phase, kPhaseFinished);
    EXPECT_EQ(done.errorCode, -3);
    EXPECT_EQ(done.errorText, "boom");
    EXPECT_EQ(done.outputPath, "");
}

TEST_F(MissionManagerTest, AMissionThatThrowsFailsItsItem)
{
    TestItem& a = item("a");
    a.script.throws = true;
    manager.AddTask(a);
    probe.WaitForBatchEnds(1);
    const auto done = probe.Done().at(0);
    EXPECT_EQ(done.result, kResultFailure);
    EXPECT_EQ(done.status, kStatusFailed);
    EXPECT_EQ(done.errorText, "mission broke");
}

TEST_F(MissionManagerTest, AddingAQueuedItemAgainMakesNoSecondMission)
{
    TestItem& a = item("a");
    TestItem& b = item("b");
    manager.AddTask(a);
    probe.WaitFor("at:a:run");
    manager.AddTask(b);
    manager.AddTask(b); // queued
    manager.AddTask(a); // running
    EXPECT_EQ(probe.created.load(), 2);
    probe.Open("a:run");
    probe.Open("b:run");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "done:b:0", "batchEnd"}));
}

TEST_F(MissionManagerTest, OneFileAtATimeInQueueOrderAndOneBatchEnd)
{
    TestItem& a = item("a");
    TestItem& b = item("b");
    TestItem& c = item("c");
    for (TestItem* i : {&a, &b, &c})
        manager.AddTask(*i);
    probe.WaitFor("at:a:run");
    EXPECT_EQ(b.status.load(), kStatusConverting); // queued items show as converting
    EXPECT_EQ(b.phase.load(), kPhaseQueued);
    probe.Open("a:run");
    probe.WaitFor("at:b:run");
    EXPECT_EQ(manager.runningCount(), 1);
    probe.Open("b:run");
    probe.Open("c:run");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "done:b:0", "done:c:0", "batchEnd"}));
}

TEST_F(MissionManagerTest, CancellingAQueuedItemGivesNoNotice)
{
    TestItem& a = item("a");
    TestItem& b = item("b");
    manager.AddTask(a);
    manager.AddTask(b);
    probe.WaitFor("at:a:run");
    b.progress.store(12.0);
    manager.CancelTask(b);
    EXPECT_EQ(b.status.load(), kStatusWaiting);
    EXPECT_EQ(b.phase.load(), kPhaseIdle);
    EXPECT_EQ(b.progress.load(), 0.0);
    EXPECT_FALSE(b.InUse());
    EXPECT_EQ(probe.alive.load(), 1); // b's mission is discarded at once
    probe.Open("a:run");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "batchEnd"}));
}

TEST_F(MissionManagerTest, CancellingARunningItemReturnsItToWaiting)
{
    TestItem& a = item("a");
    manager.AddTask(a);
    probe.WaitFor("at:a:run");
    manager.CancelTask(a); // the mission's cancel releases its run gate
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    expectWaiting(probe.Done().at(0));
}

TEST_F(MissionManagerTest, CancelShowsWaitingAtOnceWhileTheRunWindsDown)
{
    TestItem& a = item("a");
    a.script.holdInRun = false;
    a.script.holdAfterFinish = true;
    a.script.fail = true;
    manager.AddTask(a);
    probe.WaitFor("at:a:after"); // the run failed and is about to return
    manager.CancelTask(a);
    EXPECT_EQ(a.status.load(), kStatusWaiting);
    EXPECT_EQ(a.phase.load(), kPhaseIdle);
    EXPECT_EQ(a.ErrorText(), kTextUserStopped);
    probe.Open("a:after");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    expectWaiting(probe.Done().at(0));
}

TEST_F(MissionManagerTest, CancelBeforeTheConversionStartsKeepsTheItemWaiting)
{
    TestItem& a = item("a");
    a.script.holdBeforeBegin = true;
    manager.AddTask(a);
    probe.WaitFor("at:a:begin");
    manager.CancelTask(a);
    probe.Open("a:begin");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    expectWaiting(probe.Done().at(0));
}

TEST_F(MissionManagerTest, CancellingASucceededItemChangesNothing)
{
    TestItem& a = item("a");
    a.script.holdInRun = false;
    a.script.holdAfterFinish = true;
    manager.AddTask(a);
    probe.WaitFor("at:a:after"); // succeeded, mission not yet returned
    manager.CancelTask(a);
    EXPECT_EQ(a.status.load(), kStatusSucceeded);
    probe.Open("a:after");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "batchEnd"}));

    manager.CancelTask(a); // after the run: nothing refers to it any more
    manager.CancelAll();
    EXPECT_EQ(a.status.load(), kStatusSucceeded);
    EXPECT_EQ(a.phase.load(), kPhaseFinished);
    EXPECT_EQ(a.progress.load(), 100.0);
    EXPECT_EQ(a.OutputPath(), "/out/a");
}

TEST_F(MissionManagerTest, CancelAllStopsTheRunningAndDropsTheQueued)
{
    TestItem& a = item("a");
    TestItem& b = item("b");
    TestItem& c = item("c");
    for (TestItem* i : {&a, &b, &c})
        manager.AddTask(*i);
    probe.WaitFor("at:a:run");
    manager.CancelAll();
    for (TestItem* i : {&b, &c}) {
        EXPECT_EQ(i->status.load(), kStatusWaiting);
        EXPECT_EQ(i->phase.load(), kPhaseIdle);
    }
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    manager.WaitIdle();
    EXPECT_EQ(probe.alive.load(), 0);
}

TEST_F(MissionManagerTest, AWorkerStartsAgainAfterItStopped)
{
    TestItem& a = item("a");
    TestItem& b = item("b");
    a.script.holdInRun = false;
    b.script.holdInRun = false;
    manager.AddTask(a);
    probe.WaitForBatchEnds(1);
    manager.AddTask(b);
    probe.WaitForBatchEnds(2);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "batchEnd", "done:b:0", "batchEnd"}));
}

// Notices counted instead of recorded (millions of them), with a check that two never overlap.
// The batch-end notice returns only once the controlling thread has finished another add, the
// way a notice handed to a busy UI thread waits: an add must never wait for a leaving worker.
class CountingListener : public IMissionListener {
public:
    void OnMissionDone(CFileItemBase&) override { Enter(done); }
    void OnBatchEnd() override
    {
        Enter(batchEnds);
        // Held until the next add, but not for ever: the test thread may itself be waiting for
        // an item that only the next worker, which waits for this one, will run.
        const long seen = adds.load();
        for (int spins = 0; spins < 20000 && adds.load() == seen && !stop.load(); ++spins)
            std::this_thread::yield();
    }
    std::atomic<long> done{0};
    std::atomic<long> batchEnds{0};
    std::atomic<long> overlaps{0};
    std::atomic<long> adds{0};
    std::atomic<bool> stop{false};

private:
    void Enter(std::atomic<long>& counter)
    {
        if (inside_.exchange(true))
            ++overlaps;
        ++counter;
        inside_.store(false);
    }
    std::atomic<bool> inside_{false};
};

// A mission that finishes at once.
class QuickMission : public CMissionBase {
public:
    using CMissionBase::CMissionBase;
    int Run() override
    {
        if (BeginRun())
            OnProgress(100.0);
        FinishRun();
        return 0;
    }
};

class QuickFactory : public IMissionFactory {
public:
    std::unique_ptr<IMission> CreateMission(CFileItemBase& item) override
    {
        ++created;
        return std::make_unique<QuickMission>(item);
    }
    std::atomic<long> created{0};
};

// The controlling thread keeps adding while the worker keeps running dry and leaving: an add
// that lands as the worker leaves must neither block on it nor lose or cross a notice.
TEST(MissionManagerStress, AddingWhileTheWorkerLeavesNeverBlocks)
{
    constexpr long kAdds = 2'000'000;
    constexpr std::size_t kItems = 64;
    CountingListener listener;
    QuickFactory factory;
    std::deque<TestItem> items;
    for (std::size_t i = 0; i < kItems; ++i)
        items.emplace_back("/virtual/" + std::to_string(i) + ".pdf");
    {
        CMissionManager manager(factory, listener);
        for (long i = 0; i < kAdds; ++i) {
            TestItem& item = items[static_cast<std::size_t>(i) % kItems];
            manager.AddTask(item);
            ++listener.adds;
            // Once a round, let the queue run dry so that the next add meets the worker on
            // its way out.
            if (static_cast<std::size_t>(i) % kItems == kItems - 1) {
                while (item.InUse())
                    std::this_thread::yield();
            }
        }
        listener.stop.store(true);
        manager.WaitIdle();
        EXPECT_EQ(manager.runningCount(), 0);
    }
    EXPECT_GT(listener.batchEnds.load(), kAdds / static_cast<long>(kItems) / 2);
    EXPECT_EQ(listener.done.load(), factory.created.load());
    EXPECT_EQ(listener.overlaps.load(), 0);
    for (const TestItem& item : items)
        EXPECT_FALSE(item.InUse());
}

// A converter that clears its cancel flag when it starts (as a converter reused for the next
// file must) and reports after every page.
class PagedConverter {
public:
    int Convert(int pages, const std::function<void(double)>& progress)
    {
        cancel_.store(false);
        int done = 0;
        for (; done < pages && !cancel_.load(); ++done)
            progress(100.0 * (done + 1) / pages);
        return done;
    }
    void Cancel() { cancel_.store(true); }

private:
    std::atomic<bool> cancel_{false};
};

// A mission that waits at "<title>:start" between BeginRun and the converter's start.
class PagedMission : public CMissionBase {
public:
    PagedMission(TestItem& item, Probe& probe, std::atomic<int>& pagesDone)
        : CMissionBase(item), probe_(probe), pagesDone_(pagesDone)
    {
    }
    int Run() override
    {
        if (BeginRun()) {
            probe_.Pass(Item().title + ":start", nullptr);
            pagesDone_.store(converter_.Convert(1000, [this](double p) { OnProgress(p); }));
        }
        FinishRun();
        return 0;
    }

protected:
    void OnCancel() override { converter_.Cancel(); }

private:
    Probe& probe_;
    std::atomic<int>& pagesDone_;
    PagedConverter converter_;
};

class PagedFactory : public TMissionFactory<TestItem> {
public:
    PagedFactory(Probe& probe, std::atomic<int>& pagesDone) : probe_(probe), pagesDone_(pagesDone) {}
    std::unique_ptr<IMission> CreateMission(TestItem& item) override
    {
        return std::make_unique<PagedMission>(item, probe_, pagesDone_);
    }

private:
    Probe& probe_;
    std::atomic<int>& pagesDone_;
};

TEST(MissionManagerCancel, ACancelBeforeTheConverterStartsStopsItAtItsFirstReport)
{
    Probe probe;
    std::atomic<int> pagesDone{-1};
    PagedFactory factory(probe, pagesDone);
    TestItem a("/virtual/a.pdf");
    CMissionManager manager(factory, probe);
    manager.AddTask(a);
    probe.WaitFor("at:a:start"); // converting, the converter not yet started
    manager.CancelTask(a);
    probe.Open("a:start");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(pagesDone.load(), 1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    EXPECT_EQ(a.status.load(), kStatusWaiting);
    EXPECT_EQ(a.progress.load(), 0.0);
}

TEST(MissionManagerLifetime, DestroyingTheManagerCancelsAndWaits)
{
    Probe probe;
    TestFactory factory{probe};
    TestItem a("/virtual/a.pdf");
    TestItem b("/virtual/b.pdf");
    {
        CMissionManager manager(factory, probe);
        manager.AddTask(a);
        manager.AddTask(b);
        probe.WaitFor("at:a:run");
    }
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
    EXPECT_EQ(probe.alive.load(), 0);
    EXPECT_FALSE(a.InUse());
    EXPECT_FALSE(b.InUse());
}

} // namespace
} // namespace pictavo
