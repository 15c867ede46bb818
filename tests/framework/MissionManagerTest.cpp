#include "framework/MissionManager.h"

#include "FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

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
