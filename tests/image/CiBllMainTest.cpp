// The image module's controller: loading, a batch with a failure, cancels, re-runs and the
// end of the batch, on pictures drawn here and converted by the real engine.
#include "image/CiBllMain.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the panel would hear, with waits for the notices that come from workers.
class Recorder : public ICiBllView {
public:
    // Each override only counts, under the shared mutex, so that WaitFor can see it; the calls may
    // come from worker threads as well as from the test's own thread.
    void OnFileListChanged() override { Bump(listChanged); }
    void OnOutputDirChanged(const std::string&) override { Bump(dirChanged); }
    void ShowBusyMask() override { Bump(masksShown); }
    void HideBusyMask() override { Bump(masksHidden); }
    void OnRowResult(const CiImageItem&) override { Bump(results); }
    // Batch ends are kept whole rather than counted, so tests can read their counts and summary;
    // pushing under the same mutex and notifying lets WaitEnds wake on it.
    void OnBatchEnded(const CiBatchEnd& end) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ends.push_back(end);
        changed_.notify_all();
    }
    void OnClosePermitted() override { Bump(closePermitted); }

    // Waits until `count` of the counter (or batch ends) have arrived.
    bool WaitFor(const int& counter, int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] { return counter >= count; });
    }
    bool WaitEnds(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] { return ends.size() >= count; });
    }
    // Reads the size under the lock, because a worker may still be appending an end while the test
    // asks.
    std::size_t Ends() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ends.size();
    }

    // Tests read these fields without the lock, after a WaitFor, a WaitEnds or JoinWorkers has
    // passed.
    int listChanged = 0, dirChanged = 0, masksShown = 0, masksHidden = 0, results = 0, closePermitted = 0;
    std::vector<CiBatchEnd> ends;

private:
    // Every counter goes through this one mutex and condition variable, so a single notify wakes
    // any waiter, whatever field it watches.
    void Bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counter;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Holds a conversion at its first progress report until the test lets it go on.
class Gate : public IMonitorProgress {
public:
    // Only the first call blocks: it sets reached_, wakes WaitReached, then sleeps until Open.
    // Every later call passes straight through, and each returns true so the conversion goes on.
    bool Progress(const char*, std::int64_t, std::int64_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reached_) {
            reached_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        }
        return true;
    }
    // The gate never reports a cancel itself, so any cancel the held conversion sees comes from
    // the controller.
    bool IsCancelled() const override { return false; }
    // Returns false if no conversion reaches its first progress report within 120 seconds, for
    // example when the factory never handed this gate out.
    bool WaitReached() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 120s, [this] { return reached_; });
    }
    // open_ is never reset, so opening twice is harmless; TearDown opens again after tests that
    // already did.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// Both questions are refused and counted, so a test can tell whether a start consulted the user
// and whether Cancel stopped it.
class Answers : public SUIShareCustom {
public:
    Choice NotWritable(const std::string&) override {
        ++asked;
        return Choice::Cancel;
    }
    Choice LowSpace(const std::string&) override {
        ++asked;
        return Choice::Cancel;
    }
    int asked = 0;
};

// The override does nothing; the controller's LoadFiles is given this part, and tests then read
// its failed files, its loaded count and its cancel flag.
class Loader : public ILoadingFilePart {
public:
    void LoadFiles(std::vector<std::string>) override {}
};

class CiBllMainTest : public test::TempDirTest {
protected:
    // Each test gets a fresh temp directory with src/ for its pictures and a GlobalSetting backed
    // by config.ini there; doneCreatDir is cleared before the first controller is built.
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(tmp / "src");
        global = std::make_unique<GlobalSetting>(tmp / "config.ini");
        global->doneCreatDir = false;
        // The default controller has one worker; a test that wants results from several workers
        // calls Make again.
        Make(1);
    }
    // A controller with `workers` pool workers, writing JPG into out/.
    void Make(int workers) {
        // Replaces any earlier controller. The options are set after construction, so they
        // override what the settings file held. The output folder gets a trailing slash, which the
        // close test later expects to find saved.
        bll = std::make_unique<CiBllMain>(SettingsPath(), *global, workers);
        bll->SetView(&view);
        bll->Options().SetOutputType(1);
        bll->Options().SetDir(Out() + "/");
        bll->Options().SetOutputFormatName("jpg");
    }
    void TearDown() override {
        // The gate opens before bll is reset, so no conversion is still parked in Gate::Progress
        // while the controller goes away.
        gate->Open();  // never leave a worker held
        bll.reset();
        TempDirTest::TearDown();
    }

    // The close test reopens this file from disk to check which options the controller saved.
    fs::path SettingsPath() const { return dataDir() / "module-image" / "config_img.ini"; }
    std::string Src(const std::string& name) const { return (tmp / "src" / name).string(); }
    std::string Out() const { return (tmp / "out").string(); }

    // Draws a real picture and returns its full path, which is also the key that Row, CancelRow,
    // StartRow and RemoveRow take.
    std::string Photo(const std::string& name, unsigned width = 120, unsigned height = 80) {
        test::DrawPhoto(Src(name), width, height);
        return Src(name);
    }
    // The Loader is thrown away, so refusals during this load go unchecked.
    void Load(const std::vector<std::string>& paths) {
        Loader part;
        bll->LoadFiles(part, paths);
    }
    // The gate holds the conversion of `path`.
    void HoldAtFirstProgress(const std::string& path) {
        // The factory is asked once per source: only `path` gets the shared gate and every other
        // source gets nullptr. Since the gate holds only the first report it sees, at most one
        // conversion is ever parked.
        bll->SetTaskMonitorFactory([this, path](const std::string& source) -> std::shared_ptr<IMonitorProgress> {
            return source == path ? gate : nullptr;
        });
    }
    // After every worker has gone: no late notice can arrive any more.
    void JoinWorkers() { bll->Pool().CancelAll(true); }

    // bll is built from *global and holds a pointer to view; TearDown resets bll itself, before
    // the fixture's members are destroyed.
    std::unique_ptr<GlobalSetting> global;
    std::unique_ptr<CiBllMain> bll;
    Recorder view;
    Answers ask;
    // Shared so that the monitor factory can hand out the very gate the test waits on and opens;
    // there is one gate per test.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(CiBllMainTest, LoadingRefusesByReasonAndKeepsOneRowPerPicture) {
    // The uneven 101 by 51 size shows the dimension text is width*height and not the other way
    // round.
    const std::string a = Photo("a.png", 101, 51);
    const std::string b = Photo("b.jpg");
    writeFile("src/notes.txt", "text");
    writeFile("src/bad.jpg", "not a picture");
    Loader part;
    // Traced: a is accepted; notes.txt is refused as an unsupported format; b is accepted; bad.jpg
    // has an image extension but fails to parse; the second a is refused as a duplicate. The call
    // still returns true, because rows were added.
    EXPECT_TRUE(bll->LoadFiles(part, {a, Src("notes.txt"), b, Src("bad.jpg"), a}));
    const ReasonMap expected = {{"不支持该文件格式", {Src("notes.txt")}},
                                {"已存在重复文件", {a}},
                                {"解析失败", {Src("bad.jpg")}}};
    EXPECT_EQ(part.FailedFiles(), expected);
    // All five paths are counted, the refused ones included.
    EXPECT_EQ(part.loadedCount.load(), 5);
    // Here the list-changed count equals the two rows that were accepted.
    EXPECT_EQ(view.listChanged, 2);
    const auto rows = bll->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, a);
    EXPECT_EQ(rows[0].name, "a.png");
    EXPECT_EQ(rows[0].ext, "png");
    EXPECT_EQ(rows[0].dimensionText, "101*51");
    // The expected text comes from the same AnalysisSizeText formatter applied to the real file
    // size, so the test does not hard-code a size format.
    EXPECT_EQ(rows[0].sizeText, AnalysisSizeText(fs::file_size(a)));
    EXPECT_EQ(rows[0].state, kRowPending);
    EXPECT_EQ(rows[0].action, kRowActionStart);
    // Before any start, the progress line shows the no-task text.
    EXPECT_EQ(bll->Progress().text, "无转换任务");

    // A run that the loading dialog stops takes nothing more; refusals alone leave no rows.
    CiBllMain other(tmp / "other.ini", *global, 1);
    Loader stopped;
    // With a cancel already requested, LoadFiles returns false and neither picture becomes a row.
    stopped.cancelRequested = 1;
    EXPECT_FALSE(other.LoadFiles(stopped, {a, b}));
    Loader refusedOnly;
    // A load where every path is refused also returns false.
    EXPECT_FALSE(other.LoadFiles(refusedOnly, {Src("notes.txt")}));
    EXPECT_EQ(other.RowCount(), 0u);
}

TEST_F(CiBllMainTest, ABatchWithOneFailureReportsEveryRowAndSummarisesOnce) {
    const std::string full = Photo("full.jpg", 200, 150);
    // cut.jpg is a truncated copy of a real JPEG, so it passes loading but fails in conversion.
    test::Truncate(full, Src("cut.jpg"), 50);
    Make(3);  // results arrive from several workers at once
    Load({Photo("a.png"), Photo("b.bmp"), Src("cut.jpg"), full});
    ASSERT_EQ(bll->RowCount(), 4u);

    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    // WaitEnds, then JoinWorkers, then checking Ends() equals 1 proves that no second batch end
    // arrives late.
    ASSERT_TRUE(view.WaitEnds(1));
    JoinWorkers();
    EXPECT_EQ(view.Ends(), 1u);
    EXPECT_FALSE(bll->IsRunning());
    // The output folder can be created, so no question is put to the user.
    EXPECT_EQ(ask.asked, 0);

    const CiBatchEnd& end = view.ends[0];
    EXPECT_EQ(end.counts.succeeded, 3);
    EXPECT_EQ(end.counts.failed, 1);
    EXPECT_EQ(end.counts.cancelled, 0);
    EXPECT_EQ(end.summary.outcome, BatchOutcome::Mixed);
    // Outcome Mixed because both counts are nonzero: 3 succeeded plus 1 failed covers all 4 rows.
    EXPECT_EQ(end.summary.message, "导出完成！成功3个，失败1个，失败原因如下");
    // Grouped under the engine's cause, as the row's tip gives it, not under a general text.
    const ReasonMap reasons = {{"图片已损坏或不完整", {Src("cut.jpg")}}};
    EXPECT_EQ(end.summary.reasons, reasons);
    EXPECT_EQ(bll->FailedFiles(), reasons);
    EXPECT_EQ(view.masksHidden, 1);

    for (const CiImageItem& row : bll->Rows()) {
        SCOPED_TRACE(row.name);
        // Every finished row, failed or done, now offers a rerun.
        EXPECT_EQ(row.action, kRowActionRerun);
        if (row.name == "cut.jpg") {
            EXPECT_EQ(row.state, kRowFailed);
            EXPECT_EQ(row.errorCode, kConvertFailed);
            EXPECT_FALSE(row.errorText.empty());
            // A failed row leaves no partial file at its target path.
            EXPECT_FALSE(fs::exists(row.targetPath));
        } else {
            EXPECT_EQ(row.state, kRowDone);
            EXPECT_EQ(row.resultSize, fs::file_size(row.targetPath));
            EXPECT_EQ(test::Inspect(row.targetPath).format, "JPEG");
        }
    }
    // Each output keeps its source's stem with the .jpg extension; cut.jpg yields none.
    EXPECT_EQ(test::FilesIn(Out()), (std::vector<std::string>{"a.jpg", "b.jpg", "full.jpg"}));
    // 4/4 with 100%: the failed row counts as finished for the progress line.
    EXPECT_EQ(bll->Progress().text, "100% 4/4");
    // The first result to reveal skips targets that no longer exist: with a.jpg deleted it moves
    // on to b.jpg.
    EXPECT_EQ(bll->FirstResultToReveal(), Out() + "/a.jpg");
    fs::remove(Out() + "/a.jpg");
    EXPECT_EQ(bll->FirstResultToReveal(), Out() + "/b.jpg");
}

TEST_F(CiBllMainTest, CancellingOneRunningRowLeavesNothingAndTheRestConverts) {
    const std::string big = Photo("big.png", 1200, 900);
    const std::string small = Photo("small.png");
    Load({big, small});
    HoldAtFirstProgress(big);
    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    ASSERT_TRUE(gate->WaitReached());
    // Cancelled while its conversion is parked at the gate; once opened, that result must count as
    // cancelled, not done.
    EXPECT_TRUE(bll->CancelRow(big));
    gate->Open();
    ASSERT_TRUE(view.WaitEnds(1));
    JoinWorkers();
    EXPECT_EQ(view.Ends(), 1u);

    const auto bigRow = bll->Row(big);
    // A cancelled row goes back to pending, offers Start again and keeps no result size.
    EXPECT_EQ(bigRow->state, kRowPending);
    EXPECT_EQ(bigRow->action, kRowActionStart);
    EXPECT_EQ(bigRow->resultSize, 0u);
    EXPECT_EQ(bll->Row(small)->state, kRowDone);
    const CiBatchEnd& end = view.ends[0];
    EXPECT_EQ(end.counts.succeeded, 1);
    EXPECT_EQ(end.counts.cancelled, 1);
    // One success and one cancel give Succeeded, not Mixed: cancels do not make a batch mixed.
    EXPECT_EQ(end.summary.outcome, BatchOutcome::Succeeded);
    // The cancel is still listed in FailedFiles, under the user-cancel reason.
    EXPECT_EQ(bll->FailedFiles(), (ReasonMap{{"用户取消", {big}}}));
    EXPECT_EQ(test::FilesIn(Out()), std::vector<std::string>{"small.jpg"});
    // A cancelled row waits again: the line does not read as all done.
    EXPECT_EQ(bll->Progress().text, "50% 1/2");

    // Run again: the row converts alone, its old reason goes, and nothing is overwritten.
    ASSERT_EQ(bll->StartRow(big, ask).status, CiStartStatus::Started);
    // Three results: two from the batch (the cancel and small's success) plus this rerun's one.
    ASSERT_TRUE(view.WaitFor(view.results, 3));
    EXPECT_EQ(bll->Row(big)->state, kRowDone);
    // The successful rerun drops big's cancel reason, which leaves the map empty.
    EXPECT_EQ(bll->FailedFiles(), ReasonMap{});
    // Kept to show that the next batch writes beside this file instead of overwriting it.
    const std::string firstSmall = test::readFile(Out() + "/small.jpg");
    JoinWorkers();
    EXPECT_EQ(view.Ends(), 1u);  // a single row is no batch

    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    ASSERT_TRUE(view.WaitEnds(2));
    EXPECT_EQ(view.ends[1].counts.succeeded, 2);
    // Names that already exist get a _0 suffix: big.jpg came from the single-row run and small.jpg
    // from the first batch.
    EXPECT_EQ(test::FilesIn(Out()), (std::vector<std::string>{"big.jpg", "big_0.jpg", "small.jpg", "small_0.jpg"}));
    EXPECT_EQ(test::readFile(Out() + "/small.jpg"), firstSmall);
    // An unknown path is refused with NoSuchRow and nothing is queued.
    EXPECT_EQ(bll->StartRow(Src("none.png"), ask).status, CiStartStatus::NoSuchRow);
}

TEST_F(CiBllMainTest, CancellingTheBatchReturnsEveryRowToPending) {
    const std::vector<std::string> paths = {Photo("a.png", 1200, 900), Photo("b.png"), Photo("c.png")};
    Load(paths);
    HoldAtFirstProgress(paths[0]);
    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    ASSERT_TRUE(gate->WaitReached());
    // A second batch start is refused while one runs, and the running row cannot be restarted on
    // its own.
    EXPECT_EQ(bll->StartBatch(ask).status, CiStartStatus::AlreadyRunning);
    EXPECT_EQ(bll->StartRow(paths[0], ask).status, CiStartStatus::RowBusy);
    const std::string text = bll->Progress().text;
    // Only the part after the first space is compared, so the percent is left out; nothing has
    // finished yet, so 0/3.
    EXPECT_EQ(text.substr(text.find(' ')), " 0/3");
    // While it runs the module can be neither left nor emptied.
    EXPECT_FALSE(bll->OnLeaveModule());
    EXPECT_FALSE(bll->ClearRows());

    bll->CancelBatch();
    // Checked at once, with no wait: queued rows b and c have already reported, while a is still
    // parked at the gate.
    EXPECT_EQ(view.results, 2);  // the waiting rows answer at once
    gate->Open();
    ASSERT_TRUE(view.WaitEnds(1));
    JoinWorkers();
    EXPECT_EQ(view.Ends(), 1u);
    // The mask is shown once and hidden once, though the batch was cancelled.
    EXPECT_EQ(view.masksShown, 1);
    EXPECT_EQ(view.masksHidden, 1);
    const CiBatchEnd& end = view.ends[0];
    EXPECT_EQ(end.counts.cancelled, 3);
    // All three rows cancelled, none succeeded or failed, so the outcome is Nothing.
    EXPECT_EQ(end.summary.outcome, BatchOutcome::Nothing);
    ASSERT_EQ(bll->FailedFiles().count("用户取消"), 1u);
    EXPECT_EQ(bll->FailedFiles().at("用户取消").size(), 3u);
    for (const CiImageItem& row : bll->Rows())
        EXPECT_EQ(row.state, kRowPending) << row.name;
    // With every row pending again the line returns to the no-task text, unlike the 50% case where
    // one row was done.
    EXPECT_EQ(bll->Progress().text, "无转换任务");
    // The output folder may never have been created at all.
    EXPECT_TRUE(!fs::exists(Out()) || test::FilesIn(Out()).empty());
    EXPECT_TRUE(bll->ClearRows());
    EXPECT_EQ(bll->RowCount(), 0u);
}

TEST_F(CiBllMainTest, ClosingDuringABatchCancelsAndPermitsTheCloseAtItsEnd) {
    const std::string a = Photo("a.png", 1200, 900);
    Load({a, Photo("b.png")});
    HoldAtFirstProgress(a);
    // Set just before the start, then read back from the settings file on disk after closing.
    bll->Options().SetFastQuality(2);
    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    ASSERT_TRUE(gate->WaitReached());
    // Close is refused while the batch runs; the permission comes later through OnClosePermitted.
    EXPECT_FALSE(bll->OnMainClose());
    EXPECT_EQ(view.masksShown, 1);
    gate->Open();
    ASSERT_TRUE(view.WaitFor(view.closePermitted, 1));
    JoinWorkers();
    EXPECT_EQ(view.Ends(), 0u);  // closing shows no summary
    EXPECT_EQ(view.masksHidden, 1);
    EXPECT_FALSE(bll->IsRunning());
    // Both rows were cancelled by the close, so nothing was written.
    EXPECT_TRUE(!fs::exists(Out()) || test::FilesIn(Out()).empty());
    // A separate reader opens the file fresh, so the values checked are the ones the controller
    // saved.
    CiFileArgCmps saved;
    saved.OpenFile(SettingsPath());
    saved.LoadImageOptions();
    EXPECT_EQ(saved.Saved().fastQuality, 2);
    EXPECT_EQ(saved.Saved().dir, Out() + "/");
    // Idle: the window may close at once.
    EXPECT_TRUE(bll->OnMainClose());
}

TEST_F(CiBllMainTest, StartsThatCannotRunQueueNothing) {
    // An empty list is refused before any option is looked at.
    EXPECT_EQ(bll->StartBatch(ask).status, CiStartStatus::EmptyList);
    Load({Photo("a.png")});

    bll->Options().SetMode(kModeSize);
    // Size mode with a target of 0 is refused; StartTipText maps the status to the text the user
    // sees.
    bll->Options().SetFileSize(0);
    const CiStartResult zero = bll->StartBatch(ask);
    EXPECT_EQ(zero.status, CiStartStatus::TargetSizeZero);
    EXPECT_STREQ(StartTipText(zero.status), "输出大小不能小于0，请重新输入");
    bll->Options().SetMode(kModeFast);

    // A file where the output folder should be: the check asks, and cancel stops the start.
    writeFile("blocker", "a file");
    // The output folder's parent is a regular file, so the folder cannot be made; the check asks
    // Answers, which replies Cancel.
    bll->Options().SetDir((tmp / "blocker" / "out").string() + "/");
    EXPECT_EQ(bll->StartBatch(ask).status, CiStartStatus::FolderRefused);
    EXPECT_EQ(bll->StartRow(Src("a.png"), ask).status, CiStartStatus::FolderRefused);
    // The question is asked once per start call, batch and single row, so two in all.
    EXPECT_EQ(ask.asked, 2);
    EXPECT_FALSE(bll->IsRunning());
    EXPECT_EQ(bll->Row(Src("a.png"))->state, kRowPending);
    // An empty pool and an unchanged output folder show that a refused start queued nothing and
    // left the options alone.
    EXPECT_EQ(bll->Pool().Size(), 0u);
    EXPECT_EQ(view.dirChanged, 0);
}

TEST_F(CiBllMainTest, RemovingARowCancelsItsTask) {
    const std::string a = Photo("a.png", 1200, 900);
    const std::string b = Photo("b.png");
    Load({a, b});
    HoldAtFirstProgress(a);
    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    ASSERT_TRUE(gate->WaitReached());
    EXPECT_TRUE(bll->RemoveRow(b));  // waiting: cancelled and gone
    EXPECT_TRUE(bll->RemoveRow(a));  // running: its result finds no row
    gate->Open();
    ASSERT_TRUE(view.WaitEnds(1));
    JoinWorkers();
    EXPECT_EQ(bll->RowCount(), 0u);
    // Removed rows leave no reasons behind, not even for the cancel.
    EXPECT_EQ(bll->FailedFiles(), ReasonMap{});
    // No row remains to count as done or failed, so the batch ends with Nothing.
    EXPECT_EQ(view.ends[0].summary.outcome, BatchOutcome::Nothing);
    EXPECT_TRUE(!fs::exists(Out()) || test::FilesIn(Out()).empty());
}

// A window's message loop in small: results are sent (the worker waits until they are handled),
// pool notices are posted; the test's thread handles both.
class WindowLoop : public IImgResultListener, public ITaskPoolListener {
public:
    // Keeps a reference, so the controller must outlive this loop.
    explicit WindowLoop(CiBllMain& bll) : bll_(bll) {}

    // Runs on a worker: the result is queued with a ticket, and the worker then blocks until the
    // test's thread has handled that many results. So HandleResult runs on the loop's thread, and
    // the worker only moves on once its result is handled.
    void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::size_t ticket = ++sent_;
        results_.push_back(std::move(result));
        changed_.notify_all();
        changed_.wait(lock, [&] { return handled_ >= ticket; });
    }
    // Posted: the worker queues the message and returns without waiting.
    void OnTaskPoolMessage(int message, std::intptr_t, CTaskPool&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(message);
        changed_.notify_all();
    }
    // Handles messages until a 1957 (every worker gone) finds `done` true. Workers may come
    // and go while a batch is queued, so one 1957 alone does not end it.
    template <class Done>
    void RunUntilWorkersGone(Done done) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Queued results are drained before any posted message, so a workers-gone message is
            // handled only after every result queued before it.
            changed_.wait(lock, [&] { return !results_.empty() || !posted_.empty(); });
            if (!results_.empty()) {
                auto result = std::move(results_.front());
                results_.erase(results_.begin());
                // The lock is released around HandleResult so that workers can keep queuing while
                // the controller handles the result.
                lock.unlock();
                bll_.HandleResult(std::move(result));
                lock.lock();
                // handled_ rises after the handling, which frees each sender whose ticket is at
                // most handled_; with tickets 1 and 2 waiting, the first handling frees only
                // ticket 1.
                ++handled_;
                changed_.notify_all();
                continue;
            }
            const int message = posted_.front();
            posted_.erase(posted_.begin());
            lock.unlock();
            bll_.HandlePoolMessage(message);
            lock.lock();
            // done() runs with the loop's lock held; here it reads the Recorder's ends, which use
            // the Recorder's own mutex.
            if (message == kMsgPoolWorkersGone && done())
                return;
        }
    }

private:
    CiBllMain& bll_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<CImgTaskResult>> results_;
    std::vector<int> posted_;
    // Ticket counters: sent_ numbers each result, and a sender waits until handled_ reaches its
    // number.
    std::size_t sent_ = 0;
    std::size_t handled_ = 0;
};

TEST_F(CiBllMainTest, ResultsAndNoticesCanTravelThroughTheWindowThread) {
    class ThreadCheck : public Recorder {
    public:
        void OnRowResult(const CiImageItem& row) override {
            // The AND keeps a single off-thread call visible after any number of calls that were
            // on the thread.
            onWindowThread = onWindowThread && std::this_thread::get_id() == window;
            Recorder::OnRowResult(row);
        }
        // Captured when the object is built on the test's thread, which is also the thread that
        // runs the loop.
        std::thread::id window = std::this_thread::get_id();
        bool onWindowThread = true;
    } check;
    bll->SetView(&check);
    auto loop = std::make_shared<WindowLoop>(*bll);
    // The one loop object receives both the results and the pool notices.
    bll->SetNotifyTargets(loop, loop);
    Load({Photo("a.png"), Photo("b.png"), Photo("c.png")});
    ASSERT_EQ(bll->StartBatch(ask).status, CiStartStatus::Started);
    // Returns on the first workers-gone message that finds exactly one batch end recorded.
    loop->RunUntilWorkersGone([&] { return check.Ends() == 1; });
    EXPECT_TRUE(check.onWindowThread);
    ASSERT_EQ(check.Ends(), 1u);
    EXPECT_EQ(check.ends[0].summary.outcome, BatchOutcome::Succeeded);
    EXPECT_EQ(test::FilesIn(Out()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    // check is a local that dies with the test, while bll lives until TearDown, so the fixture's
    // view is put back.
    bll->SetView(&view);
}

} // namespace
} // namespace pictavo
