// The compression module on the mission framework: names, the never-larger rule, failures,
// stopping a batch, and its settings file.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/CPDFCompressController.h"
#include "pdfcompress/GhostscriptChildren.h"
#include "pdfcompress/HostilePdf.h"
#include "pdfcompress/PopplerPageCount.h"

#include <condition_variable>
#include <future>
#include <map>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Records the done notices and lets the test wait for the end of a batch.
class Listener : public IMissionListener {
public:
    // Stores the item's address together with its result, read at the moment of the notice, so a
    // later reset of the item does not change what Results returns.
    void OnMissionDone(CFileItemBase& item) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        results_.emplace_back(&item, item.result.load());
    }
    void OnBatchEnd() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A count rather than a flag, so a test can wait for its second batch after the first has
        // already ended.
        ++batches_;
        // Notifies while still holding the lock, so a waiter cannot miss the change between its
        // check and its sleep.
        changed_.notify_all();
    }
    void WaitBatches(int count)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        // The predicate returns at once when the batch already ended before the wait began, and it
        // also covers spurious wakeups.
        changed_.wait(guard, [&] { return batches_ >= count; });
    }
    std::vector<std::pair<CFileItemBase*, std::int32_t>> Results()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Hands back a copy taken under the lock, so the caller can read it while later notices
        // still arrive.
        return results_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int batches_ = 0;
    std::vector<std::pair<CFileItemBase*, std::int32_t>> results_;
};

// Output-folder questions are not expected; refuse them.
class NoQuestions : public SUIShareCustom {
public:
    // Both questions are answered with Cancel whatever the folder path is.
    Choice NotWritable(const std::string&) override { return Choice::Cancel; }
    Choice LowSpace(const std::string&) override { return Choice::Cancel; }
};

// Each test gets a temporary folder with global settings from data/config.ini, and its teardown
// requires that no child process is left.
class MissionTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        global = std::make_unique<GlobalSetting>(dataDir() / "config.ini");
        // Off by default, so results land beside their source as name(1).pdf; the first test turns
        // it on to get the Korvane subfolder.
        global->doneCreatDir = false;
    }
    void TearDown() override
    {
        // A Ghostscript child still running after a test, for example after a stop or a timeout,
        // fails that test here.
        EXPECT_EQ(childProcesses(), std::vector<int>{});
        TempDirTest::TearDown();
    }

    // Runs one batch of `paths` and returns their items, in order.
    std::vector<CPDFCompressFileItem*> runBatch(CPDFCompressController& controller,
                                                const std::vector<fs::path>& paths)
    {
        for (const fs::path& p : paths) {
            Rejection rejection;
            // The rejection is ignored; a path that is refused simply is not listed.
            list->Add(p.string(), rejection);
        }
        // Starts every listed item, including items added by earlier calls, which lets a test
        // rerun them by passing no paths.
        EXPECT_TRUE(controller.StartAll(list->Items(), ask).started);
        // The fixture's own counter makes each call wait for the end of its own batch: the first
        // call waits for 1, the second for 2.
        listener.WaitBatches(++batches);
        // Returns the whole list in the order it was added, not only the items added by this call.
        return list->Items();
    }

    std::unique_ptr<GlobalSetting> global;
    Listener listener;
    NoQuestions ask;
    // Lives for the whole test, so items keep their state and output names between batches.
    std::unique_ptr<CPDFCompressList> list = NewPDFCompressList();
    int batches = 0;
};

std::string picturePdf(int pages)
{
    // Each page is 595 by 842 points (A4) and carries a picture that is 400 pixels on a side.
    return makePdf(std::vector<PdfPage>(static_cast<size_t>(pages), PdfPage{595, 842, 400}));
}

TEST_F(MissionTest, CompressesIntoTheProductFolderBesideTheSource)
{
    // With the folder setting on, the output is in/Korvane/photos.pdf and keeps the source's name.
    global->doneCreatDir = true;
    writePdf(tmp / "in" / "photos.pdf", picturePdf(2));
    CPDFCompressController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    CPDFCompressFileItem* item = runBatch(controller, {tmp / "in" / "photos.pdf"})[0];

    EXPECT_EQ(item->status.load(), kStatusSucceeded);
    EXPECT_EQ(item->result.load(), kResultSuccess);
    EXPECT_EQ(item->progress.load(), 100.0);
    const std::string output = (tmp / "in" / "Korvane" / "photos.pdf").string();
    EXPECT_EQ(item->OutputPath(), output);
    EXPECT_LT(FileSizeOf(output), FileSizeOf((tmp / "in" / "photos.pdf").string()));
    // The size text must be formatted from the real size of the written file.
    EXPECT_EQ(item->CompressedSizeText(), FormatFileSize(FileSizeOf(output)));
    EXPECT_EQ(PopplerPageCount(output), 2);
}

// A PDF that Ghostscript cannot make smaller (text only: the rewrite embeds a font) and the
// lossless pass leaves alone (it is encrypted, readable without a password) ends as a
// byte-identical copy of its source.
TEST_F(MissionTest, AResultNotSmallerIsACopyOfTheSource)
{
    writePdf(tmp / "plain" / "text.pdf", makePdf(1));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "plain" / "text.pdf", tmp / "text.pdf", ""));
    // Removes the unencrypted original, so only the encrypted file remains as the source.
    fs::remove_all(tmp / "plain");
    CPDFCompressController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    CPDFCompressFileItem* item = runBatch(controller, {tmp / "text.pdf"})[0];

    ASSERT_EQ(item->status.load(), kStatusSucceeded);
    // The folder setting is off and text.pdf is taken, so the first free name is text(1).pdf.
    EXPECT_EQ(item->OutputPath(), (tmp / "text(1).pdf").string());
    EXPECT_EQ(readFile(item->OutputPath()), readFile(tmp / "text.pdf"));
    // The copy has the same bytes as the source, so it shows the source's size text.
    EXPECT_EQ(item->CompressedSizeText(), item->sizeText);
}

// A source replaced by a link to another file after it was listed (by anyone who may write in
// its folder) is refused: the result never holds the file the link points to.
TEST_F(MissionTest, ASourceReplacedAfterListingIsNotRead)
{
    writePdf(tmp / "text.pdf", makePdf(1));
    writePdf(tmp / "private" / "secret.pdf", makePdf(2));
    // The target is readable only by its owner.
    fs::permissions(tmp / "private" / "secret.pdf", fs::perms::owner_read | fs::perms::owner_write);
    Rejection rejection;
    ASSERT_TRUE(list->Add((tmp / "text.pdf").string(), rejection));
    fs::remove(tmp / "text.pdf");
    // The listed path is swapped for a link after Add has accepted it, so the check has to happen
    // when the file is opened for the run.
    fs::create_symlink(tmp / "private" / "secret.pdf", tmp / "text.pdf");

    CPDFCompressController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    // No new paths: the batch runs the item that was listed above.
    CPDFCompressFileItem* item = runBatch(controller, {})[0];
    EXPECT_EQ(item->status.load(), kStatusFailed);
    EXPECT_EQ(item->OutputPath(), "");
    EXPECT_FALSE(fs::exists(tmp / "text(1).pdf"));
}

// Each run asks for a new free name; an earlier result is never written over, and a start
// shows "--" again until the new result is there.
TEST_F(MissionTest, ASecondRunWritesASecondFile)
{
    writePdf(tmp / "photos.pdf", picturePdf(1));
    CPDFCompressController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    CPDFCompressFileItem* item = runBatch(controller, {tmp / "photos.pdf"})[0];
    const std::string first = item->OutputPath();
    const std::string firstBytes = readFile(first);

    // Clears the previous result so that the item can start again.
    item->ResetForStart();
    EXPECT_EQ(item->CompressedSizeText(), kNoCompressedSize);
    // Reruns the same item; photos(1).pdf is taken now, so the result becomes photos(2).pdf.
    runBatch(controller, {});
    EXPECT_EQ(first, (tmp / "photos(1).pdf").string());
    EXPECT_EQ(item->OutputPath(), (tmp / "photos(2).pdf").string());
    EXPECT_EQ(readFile(first), firstBytes);
    // The recursive listing holds the settings files, the source and exactly two results, so
    // nothing else was written.
    EXPECT_EQ(listFiles(tmp.path()), (std::vector<std::string>{"data/config.ini", "data/module-pdf/config.ini",
                                                               "photos(1).pdf", "photos(2).pdf", "photos.pdf"}));
}

TEST_F(MissionTest, FailuresKeepTheirReasonAndLeaveNothing)
{
    writePdf(tmp / "in" / "damaged.pdf", damagedPdf());
    writePdf(tmp / "in" / "plain.pdf", makePdf(1));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "in" / "plain.pdf", tmp / "in" / "locked.pdf"));
    writePdf(tmp / "in" / "vanishing.pdf", makePdf(1));
    // Only the encrypted copy stays in the input folder; plain.pdf is not listed.
    fs::remove(tmp / "in" / "plain.pdf");
    CPDFCompressController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    controller.Settings().outputType = 1;
    // Output type 1 sends every result into out/, which is created below so that its emptiness can
    // be checked at the end.
    controller.Settings().outputdir = (tmp / "out").string() + "/";
    fs::create_directory(tmp / "out");
    for (const char* name : {"damaged.pdf", "locked.pdf", "vanishing.pdf"}) {
        Rejection rejection;
        list->Add((tmp / "in" / name).string(), rejection);
    }
    // Removed after listing, so this file fails when its input is read, not when it is listed.
    fs::remove(tmp / "in" / "vanishing.pdf"); // gone after it was listed
    ASSERT_TRUE(controller.StartAll(list->Items(), ask).started);
    listener.WaitBatches(1);

    struct Expect {
        std::int32_t code;
        const char* text;
    };
    // A code of 0 here means any nonzero error code is accepted; only vanishing.pdf has a fixed
    // code.
    std::map<std::string, Expect> expected{{"damaged.pdf", {0, kTextGsFailed}},
                                           {"locked.pdf", {0, kTextGsFailed}},
                                           {"vanishing.pdf", {kCodeInputError, kTextInputError}}};
    for (CPDFCompressFileItem* item : list->Items()) {
        SCOPED_TRACE(item->fileName);
        const Expect& e = expected.at(item->fileName);
        EXPECT_EQ(item->status.load(), kStatusFailed);
        EXPECT_EQ(item->result.load(), kResultFailure);
        EXPECT_EQ(item->ErrorText(), e.text);
        if (e.code != 0) {
            EXPECT_EQ(item->errorCode.load(), e.code);
        } else {
            EXPECT_NE(item->errorCode.load(), 0);
        }
        EXPECT_EQ(item->OutputPath(), "");
        EXPECT_EQ(item->CompressedSizeText(), kNoCompressedSize);
    }
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});
}

TEST_F(MissionTest, AnOutputFolderThatCannotBeMadeFailsTheFile)
{
    writePdf(tmp / "a.pdf", makePdf(1));
    // A plain file takes the place of the folder, so creating blocker/out beneath it must fail.
    writeFile("blocker", "a file where the folder should be");
    CPDFCompressFileItem item((tmp / "a.pdf").string());
    PDFCompressChoice choice;
    choice.outputType = 1;
    choice.outputdir = (tmp / "blocker" / "out").string();
    // The mission runs directly, without a controller, a list or a listener.
    CPDFCompressMission mission(item, choice);
    EXPECT_EQ(mission.Run(), kCodeOutputPathError);
    EXPECT_EQ(item.status.load(), kStatusFailed);
    EXPECT_EQ(item.ErrorText(), kTextOutputPathError);
    EXPECT_EQ(mission.LastError(), kTextOutputPathError);
}

// The module's no-progress setting bounds every run: a page that takes longer fails its file
// with the Ghostscript failure text and leaves nothing; the next file still runs.
TEST_F(MissionTest, APageTakingLongerThanTheSettingFailsItsFile)
{
    const fs::path ini = dataDir() / "module-pdf" / "config.ini";
    {
        CFileIni raw;
        raw.Open(ini);
        raw.SetSection("PDF");
        raw.WriteInt("gsNoProgressSeconds", 1);
    }
    writePdf(tmp / "in" / "slow.pdf", slowPagePdf(3'000'000));
    writePdf(tmp / "in" / "photos.pdf", picturePdf(1));
    CPDFCompressController controller(listener, ini, *global);
    controller.Settings().outputType = 1;
    controller.Settings().outputdir = (tmp / "out").string() + "/";
    // The slow file comes first, so the second file shows that the batch goes on after a timeout.
    std::vector<CPDFCompressFileItem*> items = runBatch(controller, {tmp / "in" / "slow.pdf", tmp / "in" / "photos.pdf"});

    EXPECT_EQ(items[0]->status.load(), kStatusFailed);
    EXPECT_EQ(items[0]->ErrorText(), kTextGsFailed);
    // The error text is the general Ghostscript failure, while the code tells that the no-progress
    // bound ended the run.
    EXPECT_EQ(items[0]->errorCode.load(), kGsTimedOut);
    EXPECT_EQ(items[0]->OutputPath(), "");
    EXPECT_EQ(items[1]->status.load(), kStatusSucceeded);
    // Only the file that succeeded leaves output; the timed-out run leaves no partial file.
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{"photos.pdf"});
}

// A mission that holds its first progress report until the test has stopped the batch.
class GatedMission : public CPDFCompressMission {
public:
    // started is non-null only for the first mission of the batch; release is shared by all
    // missions.
    GatedMission(CPDFCompressFileItem& item, PDFCompressChoice choice, std::promise<void>* started,
                 std::shared_future<void> release)
        : CPDFCompressMission(item, std::move(choice)), started_(started), release_(std::move(release))
    {
    }

protected:
    void OnPageProgress(double percent) override
    {
        // The base class handles the report first, so the item shows progress before the thread
        // blocks.
        CPDFCompressMission::OnPageProgress(percent);
        if (started_) {
            // The exchange clears started_, so the promise is fulfilled only once and later
            // reports pass straight through.
            std::exchange(started_, nullptr)->set_value();
            // Blocks the conversion thread until the test sets releaser, which gives the test time
            // to stop the batch.
            release_.wait();
        }
    }

private:
    std::promise<void>* started_;
    std::shared_future<void> release_;
};

class GatedController : public CPDFCompressController {
public:
    using CPDFCompressController::CPDFCompressController;
    std::unique_ptr<IMission> CreateMission(CPDFCompressFileItem& item) override
    {
        // Only the first mission created receives the started promise; every later one gets null.
        bool first = !gated_;
        gated_ = true;
        return std::make_unique<GatedMission>(item, CurrentChoice(), first ? &started : nullptr, release);
    }
    std::promise<void> started;
    std::promise<void> releaser;
    // Declared after releaser, so releaser already exists when this initializer calls get_future;
    // the shared future can be copied into every mission.
    std::shared_future<void> release = releaser.get_future().share();

private:
    bool gated_ = false;
};

// Stopping while the first file converts: it goes back to waiting without output, the
// queued files go back to waiting without a done notice.
TEST_F(MissionTest, StoppingABatchLeavesEveryFileWaitingAndNoOutput)
{
    writePdf(tmp / "big.pdf", picturePdf(8));
    writePdf(tmp / "next.pdf", makePdf(2));
    writePdf(tmp / "last.pdf", makePdf(2));
    GatedController controller(listener, dataDir() / "module-pdf" / "config.ini", *global);
    for (const char* name : {"big.pdf", "next.pdf", "last.pdf"}) {
        Rejection rejection;
        list->Add((tmp / name).string(), rejection);
    }
    ASSERT_TRUE(controller.StartAll(list->Items(), ask).started);
    // Returns once the first file has reported progress and is held inside OnPageProgress.
    controller.started.get_future().wait();
    controller.Manager().CancelAll();
    // Lets the blocked mission continue, so it can see the stop and end.
    controller.releaser.set_value();
    listener.WaitBatches(1);

    auto results = listener.Results();
    // Only the running file gets a done notice, and it is cancelled; the queued files get none.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, list->At(0));
    EXPECT_EQ(results[0].second, kResultCancelled);
    for (CPDFCompressFileItem* item : list->Items()) {
        SCOPED_TRACE(item->fileName);
        EXPECT_EQ(item->status.load(), kStatusWaiting);
        EXPECT_EQ(item->phase.load(), kPhaseIdle);
        EXPECT_EQ(item->progress.load(), 0.0);
        EXPECT_EQ(item->ErrorText(), "");
        EXPECT_EQ(item->OutputPath(), "");
    }
    // The listing holds only the sources and settings files, so no output was written.
    EXPECT_EQ(listFiles(tmp.path()), (std::vector<std::string>{"big.pdf", "data/config.ini",
                                                               "data/module-pdf/config.ini", "last.pdf", "next.pdf"}));
}

// The loaded values show what happens to values out of range: ratio 200 loads as 50, level 5 as 1,
// model 3 as 0, a bound of 0 seconds as 60 and 100 MiB as 2048, while outputType and outputdir
// keep their saved values.
TEST_F(MissionTest, SettingsOutOfRangeLoadAsDefaults)
{
    const fs::path ini = dataDir() / "module-pdf" / "config.ini";
    {
        CFileIni raw;
        raw.Open(ini);
        raw.SetSection("PDF");
        raw.WriteInt("ratio", 200);
        raw.WriteInt("level", 5);
        raw.WriteInt("model", 3);
        raw.WriteInt("outputType", 1);
        raw.WriteString("outputdir", "/somewhere/else/");
        raw.WriteInt("gsNoProgressSeconds", 0);
        raw.WriteInt("gsMemoryMiB", 100);
    }
    CPDFOutParam settings(ini);
    EXPECT_EQ(settings.ratio, 50);
    EXPECT_EQ(settings.level, 1);
    EXPECT_EQ(settings.model, 0);
    EXPECT_EQ(settings.outputType, 1);
    EXPECT_EQ(settings.outputdir, "/somewhere/else/");
    EXPECT_EQ(settings.gsNoProgressSeconds, 60);
    EXPECT_EQ(settings.gsMemoryMiB, 2048);

    // Saving a ratio of 0 reads back as 50, while level 2 and model 1 are accepted.
    settings.ratio = 0;
    settings.level = 2;
    settings.model = 1;
    ASSERT_TRUE(settings.Save());
    CPDFOutParam reread(ini);
    EXPECT_EQ(reread.ratio, 50);
    EXPECT_EQ(reread.level, 2);
    EXPECT_EQ(reread.model, 1);
}

} // namespace
} // namespace pictavo::test
