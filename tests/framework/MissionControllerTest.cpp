/*
 * Tests the controller functions that start, toggle and cancel missions for file items, and the
 * function that checks an output folder or asks about a proposed one. Each test drives a
 * CTestMissionManager whose missions are scripted through each TestItem; the Probe records notices
 * and holds missions at named gates that the test opens with Open and awaits with WaitFor. A
 * ScriptedAsk answers folder prompts and records each call, so an empty call list shows that no
 * prompt was made. Items live in a deque, which keeps the addresses handed out so far valid as
 * more are added.
 */
#include "framework/MissionController.h"

#include "FrameworkTestSupport.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::CTestMissionManager;
using test::Probe;
using test::ScriptedAsk;
using test::TestFactory;
using test::TestItem;
using Choice = SUIShareCustom::Choice;

class MissionControllerTest : public test::TempDirTest {
protected:
    std::string dir(const std::string& name) const { return (tmp.path() / name).string(); }
    // Every item made here gets the same holdInRun flag. The returned pointers stay valid across
    // later calls because the deque only grows at its end.
    std::vector<CFileItemBase*> list(std::initializer_list<const char*> titles, bool hold = false)
    {
        std::vector<CFileItemBase*> out;
        for (const char* title : titles) {
            items.emplace_back(std::string("/virtual/") + title + ".pdf");
            items.back().script.holdInRun = hold;
            out.push_back(&items.back());
        }
        return out;
    }
    // An outputType of 1 selects the custom folder, as the MissionOutputFolder cases below show.
    // The drive roots are where a replacement folder is proposed when the custom one cannot be
    // used.
    OutputFolderChoice custom(const std::string& folder, bool doneCreatDir, std::vector<std::string> drives = {})
    {
        OutputFolderChoice choice;
        choice.outputType = 1;
        choice.outputDir = folder;
        choice.doneCreatDir = doneCreatDir;
        choice.driveRoots = std::move(drives);
        return choice;
    }

    // Members are destroyed in reverse order, so the manager goes first, while the items and the
    // probe its missions refer to are still alive.
    Probe probe;
    TestFactory factory{probe};
    std::deque<TestItem> items;
    CTestMissionManager manager{factory, probe};
    // The default answer is Cancel, so any folder prompt in a test using this refuses to start.
    ScriptedAsk ask{Choice::Cancel};
};

// With nothing to start, the folder is neither asked about nor created.
TEST_F(MissionControllerTest, StartAllOnAnEmptyListStartsNothing)
{
    const StartOutcome outcome = StartAllMissions(manager, {}, custom(dir("x"), true), ask);
    EXPECT_FALSE(outcome.started);
    EXPECT_TRUE(ask.calls.empty());
    EXPECT_FALSE(fs::exists(dir("x")));
}

// The second call re-queues items that already succeeded. The counts follow from that: 3 items in
// each of 2 batches make 6 missions, and a is reset once per start.
TEST_F(MissionControllerTest, StartAllQueuesEveryItemAgainAfterABatch)
{
    const auto all = list({"a", "b", "c"});
    items.front().script.holdInRun = true; // everything is queued before the first ends
    OutputFolderChoice beside;             // output next to the sources: no folder check
    beside.outputDir = "/not/looked/at";
    ASSERT_TRUE(StartAllMissions(manager, all, beside, ask).started);
    probe.Open("a:run");
    probe.WaitForBatchEnds(1);
    for (CFileItemBase* item : all)
        EXPECT_EQ(item->status.load(), kStatusSucceeded);

    // Closing the gate again holds the second batch at a's run until the next Open, so all three
    // items are queued before anything finishes.
    probe.Close("a:run");
    ASSERT_TRUE(StartAllMissions(manager, all, beside, ask).started);
    probe.Open("a:run");
    probe.WaitForBatchEnds(2);
    EXPECT_EQ(probe.created.load(), 6);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:0", "done:b:0", "done:c:0", "batchEnd",
                                                         "done:a:0", "done:b:0", "done:c:0", "batchEnd"}));
    EXPECT_EQ(static_cast<TestItem*>(all[0])->resets, 2);
    EXPECT_TRUE(ask.calls.empty());
}

// A finished, failed item is restarted. The begin gate pauses the mission, so the test can see
// that starting cleared the progress, result and error before the run sets them again.
TEST_F(MissionControllerTest, StartResetsAFailedItem)
{
    const auto all = list({"a"});
    TestItem& a = items.back();
    a.status.store(kStatusFailed);
    a.phase.store(kPhaseFinished);
    a.SetError(-3, "old error");
    a.progress.store(55.0);
    a.result.store(kResultFailure);
    a.script.holdBeforeBegin = true;
    ASSERT_TRUE(ToggleMissionTask(manager, a, kPhaseFinished, OutputFolderChoice{}, ask).started);
    probe.WaitFor("at:a:begin");
    EXPECT_EQ(a.status.load(), kStatusConverting);
    EXPECT_EQ(a.phase.load(), kPhaseQueued);
    EXPECT_EQ(a.progress.load(), 0.0);
    EXPECT_EQ(a.result.load(), kResultNotRun);
    EXPECT_EQ(a.ErrorText(), "");
    EXPECT_EQ(a.errorCode.load(), 0);
    probe.Open("a:begin");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(a.result.load(), kResultSuccess);
}

// Toggling with the item's current queued or running phase cancels it and reports not started. The
// done notice carries 2, as cancelled runs do.
TEST_F(MissionControllerTest, ToggleOnAQueuedOrRunningItemCancelsIt)
{
    const auto all = list({"a"}, true);
    TestItem& a = items.back();
    ASSERT_TRUE(ToggleMissionTask(manager, a, a.phase.load(), OutputFolderChoice{}, ask).started);
    probe.WaitFor("at:a:run");
    EXPECT_FALSE(ToggleMissionTask(manager, a, a.phase.load(), OutputFolderChoice{}, ask).started);
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.Notices(), (std::vector<std::string>{"done:a:2", "batchEnd"}));
}

// The run fails and is held after finishing. Cancelling drops the phase to idle at once, but a
// toggle from idle still starts nothing while the old mission winds down, so only one mission is
// ever created.
TEST_F(MissionControllerTest, ACancelledItemStillWindingDownIsNotRestarted)
{
    const auto all = list({"a"});
    TestItem& a = items.back();
    a.script.holdInRun = false;
    a.script.fail = true;
    a.script.holdAfterFinish = true;
    ToggleMissionTask(manager, a, kPhaseIdle, OutputFolderChoice{}, ask);
    probe.WaitFor("at:a:after");
    ToggleMissionTask(manager, a, kPhaseQueued, OutputFolderChoice{}, ask); // cancel: phase 0 at once
    EXPECT_EQ(a.phase.load(), kPhaseIdle);
    EXPECT_FALSE(ToggleMissionTask(manager, a, a.phase.load(), OutputFolderChoice{}, ask).started);
    probe.Open("a:after");
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(probe.created.load(), 1);
}

// Both product-folder settings are tried on a folder that can be made. An empty newOutputDir means
// the chosen folder is kept.
TEST_F(MissionControllerTest, CustomFolderThatWorksIsKept)
{
    const auto all = list({"a"});
    for (bool doneCreatDir : {false, true}) {
        const StartOutcome outcome = PrepareOutputFolder(custom(dir("out") + "/", doneCreatDir), ask);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.newOutputDir, "") << doneCreatDir;
    }
    EXPECT_TRUE(fs::is_directory(dir("out/Korvane"))); // the product folder is checked, so made
    EXPECT_TRUE(ask.calls.empty());
}

// Because "file" is a regular file, file/out cannot be made, so the ask is offered drive/Korvane.
// Cancel then leaves the items waiting and creates no mission, both for StartAll and for Toggle.
TEST_F(MissionControllerTest, RefusedFolderStartsNothing)
{
    writeFile("file", "x");
    fs::create_directories(dir("drive"));
    const auto all = list({"a", "b"});
    const StartOutcome outcome = StartAllMissions(manager, all, custom(dir("file/out"), false, {dir("drive")}), ask);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(ask.calls, (std::vector<ScriptedAsk::Call>{{"NotWritable", dir("drive/Korvane")}}));
    EXPECT_EQ(probe.created.load(), 0);
    EXPECT_EQ(items.front().status.load(), kStatusWaiting);
    EXPECT_FALSE(ToggleMissionTask(manager, items.front(), kPhaseIdle, custom(dir("file/out"), false, {dir("drive")}), ask)
                     .started);
    EXPECT_EQ(probe.created.load(), 0);
}

// Accepting the proposal starts the batch and reports the proposed folder as the new output
// folder.
TEST_F(MissionControllerTest, AcceptedProposalBecomesTheNewFolder)
{
    writeFile("file", "x");
    fs::create_directories(dir("drive"));
    ScriptedAsk yes(Choice::UseProposal);
    struct Case {
        bool doneCreatDir;
        std::string expected;
    };
    // With the product folder on, the stored folder is the one it will be added to.
    const Case cases[] = {{false, dir("drive/Korvane/")}, {true, dir("drive/")}};
    for (const Case& c : cases) {
        const auto all = list({"x"});
        const StartOutcome outcome = StartAllMissions(manager, all, custom(dir("file/out"), c.doneCreatDir, {dir("drive")}), yes);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.newOutputDir, c.expected);
        // The probe is shared by both cases, so batch ends add up across the loop: the second case
        // waits for the second one.
        probe.WaitForBatchEnds(c.doneCreatDir ? 2 : 1);
    }
}
// The folder is the source's own folder for type 0 or the custom folder for type 1. It ends in
// exactly one slash and has Korvane/ appended when doneCreatDir is set. A relative source or
// custom folder gives an empty result.
TEST(MissionOutputFolderTest, CustomOrBesideTheSourceWithOneSlash)
{
    struct Case {
        const char* source;
        int outputType;
        const char* custom;
        bool doneCreatDir;
        const char* expected;
    };
    const Case cases[] = {
        {"/in/a.pdf", 0, "/out/", false, "/in/"},
        {"/in/a.pdf", 0, "/out/", true, "/in/Korvane/"},
        {"/in/a.pdf", 1, "/out", false, "/out/"},
        {"/in/a.pdf", 1, "/out//", true, "/out/Korvane/"},
        {"/a.pdf", 0, "", false, "/"},
        {"a.pdf", 0, "", false, ""},          // relative: depends on the working directory
        {"/in/a.pdf", 1, "out", false, ""},
        {"/in/a.pdf", 1, "", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissionOutputFolder(c.source, c.outputType, c.custom, c.doneCreatDir), c.expected)
            << c.source << " " << c.outputType << " " << c.custom;
}

} // namespace
} // namespace pictavo
