/*
 * Tests the batch tally. BatchResults counts items by outcome and groups failed and cancelled
 * paths under their reasons. SummarizeBatch turns a snapshot into an outcome, a dialog form, a
 * message and a reveal flag, and FindFirstResult picks the first output still on disk.
 */
#include "framework/BatchResults.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace pictavo {
namespace {

// Every failure shares one reason, so only the counts differ between cases.
BatchResults::Counts Tally(int s, int f, int c)
{
    BatchResults results;
    for (int i = 0; i < s; ++i)
        results.AddSucceeded("/in/ok" + std::to_string(i) + ".pdf");
    for (int i = 0; i < f; ++i)
        results.AddFailed("/in/bad" + std::to_string(i) + ".pdf", "PDF解析异常");
    for (int i = 0; i < c; ++i)
        results.AddCancelled("/in/stop" + std::to_string(i) + ".pdf");
    return results.Snapshot();
}

TEST(BatchSummary, OutcomeAndMessageByCounts)
{
    struct Case {
        int s, f, c;
        BatchOutcome outcome;
        int form;
        const char* message;
    };
    // Per this table, successes without failures give Succeeded even when some were cancelled.
    // Successes with failures give Mixed with form 2, and failures alone give Failed with form 1.
    // With no success, any cancellation or an empty run gives Nothing.
    const Case cases[] = {
        {3, 0, 0, BatchOutcome::Succeeded, -1, "导出成功"},
        {2, 0, 1, BatchOutcome::Succeeded, -1, "导出成功"},
        {1, 1, 1, BatchOutcome::Mixed, 2, "导出完成！成功1个，失败1个，用户取消1个，失败原因如下"},
        {4, 2, 0, BatchOutcome::Mixed, 2, "导出完成！成功4个，失败2个，失败原因如下"},
        {0, 3, 0, BatchOutcome::Failed, 1, "导出失败，失败原因如下"},
        {0, 0, 2, BatchOutcome::Nothing, -1, ""},
        {0, 2, 1, BatchOutcome::Nothing, -1, ""}, // the user stopped the batch
        {0, 0, 0, BatchOutcome::Nothing, -1, ""}, // nothing ran at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.f << "/" << c.c);
        const BatchSummary summary = SummarizeBatch(Tally(c.s, c.f, c.c));
        EXPECT_EQ(summary.outcome, c.outcome);
        EXPECT_EQ(summary.dialogForm, c.form);
        EXPECT_EQ(summary.message, c.message);
        // The reveal offer is expected exactly when the outcome is Succeeded or Mixed.
        EXPECT_EQ(summary.offerReveal, c.outcome == BatchOutcome::Succeeded || c.outcome == BatchOutcome::Mixed);
    }
}

TEST(BatchResults, GroupsFailuresByReason)
{
    BatchResults results;
    results.AddFailed("/in/b.pdf", "业务失败");
    results.AddCancelled("/in/c.pdf");
    results.AddFailed("/in/a.pdf", "业务失败");
    results.AddSucceeded("/in/d.pdf");
    results.AddFailed("/in/e.pdf", "输出路径错误");
    const BatchResults::Counts counts = results.Snapshot();
    EXPECT_EQ(counts.succeeded, 1);
    EXPECT_EQ(counts.failed, 3);
    EXPECT_EQ(counts.cancelled, 1);
    // Cancelled paths join the map under the cancel reason, and within a reason paths keep the
    // order they were added, b before a. CountPaths gives 4: three failures plus one cancellation.
    const ReasonMap expected = {
        {"业务失败", {"/in/b.pdf", "/in/a.pdf"}},
        {"用户取消", {"/in/c.pdf"}},
        {"输出路径错误", {"/in/e.pdf"}},
    };
    EXPECT_EQ(counts.reasons, expected);
    EXPECT_EQ(CountPaths(counts.reasons), 4u);
    EXPECT_EQ(SummarizeBatch(counts).reasons, expected);

    results.Clear();
    const BatchResults::Counts cleared = results.Snapshot();
    EXPECT_EQ(cleared.succeeded + cleared.failed + cleared.cancelled, 0);
    EXPECT_TRUE(cleared.reasons.empty());
}

TEST(BatchResults, AddChoosesByTheItemsResult)
{
    // A deque keeps each item's address fixed while later items are appended, so the references
    // already passed to Add stay valid.
    std::deque<CFileItemBase> items;
    const std::pair<std::int32_t, const char*> results[] = {
        {kResultSuccess, ""}, {kResultFailure, "输出路径错误"}, {kResultCancelled, ""}, {kResultNotRun, ""}};
    BatchResults tally;
    int n = 0;
    for (const auto& [result, error] : results) {
        CFileItemBase& item = items.emplace_back("/in/" + std::to_string(n++) + ".pdf");
        item.result.store(result);
        if (*error)
            item.SetError(-3, error);
        // Add files each item by its result. The failure goes under its error text and the
        // cancellation under the cancel reason. The not-run item is counted nowhere, so four items
        // give counts summing to 3.
        tally.Add(item);
    }
    const BatchResults::Counts counts = tally.Snapshot();
    EXPECT_EQ(counts.succeeded, 1);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.cancelled, 1);
    EXPECT_EQ(counts.reasons, (ReasonMap{{"用户取消", {"/in/2.pdf"}}, {"输出路径错误", {"/in/1.pdf"}}}));
}

class FirstResultTest : public test::TempDirTest {};

TEST_F(FirstResultTest, SkipsFailedItemsAndVanishedOutputs)
{
    const std::string kept = writeFile("out/c.jpg", "x").string();
    const std::string later = writeFile("out/d.jpg", "x").string();
    std::deque<CFileItemBase> items;
    auto add = [&](const std::string& output, std::int32_t code) {
        CFileItemBase& item = items.emplace_back("/in/x.pdf");
        item.SetOutputPath(output);
        item.errorCode.store(code);
        return &item;
    };
    // Expected trace: the empty path, the failed item (whose file exists) and the deleted file are
    // passed over, so kept wins. Once kept is removed, the fifth entry yields later; once that
    // goes too, nothing remains.
    std::vector<const CFileItemBase*> list = {
        add("", 0),                                  // never converted
        add(later, -3),                              // failed
        add((tmp.path() / "out/deleted.jpg").string(), 0), // removed by the user
        add(kept, 0),
        add(later, 0),
    };
    EXPECT_EQ(FindFirstResult(list), kept);
    std::filesystem::remove(kept);
    EXPECT_EQ(FindFirstResult(list), later);
    std::filesystem::remove(later);
    EXPECT_EQ(FindFirstResult(list), std::nullopt); // the caller shows kTextOutputMissing
}

} // namespace
} // namespace pictavo
