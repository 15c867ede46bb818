// The PDF-to-image mission, controller and settings on real files.
#include "ui/settings/GlobalSetting.h"
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "framework/AtomicOutput.h"
#include "pdf2image/CPDF2ImageController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::listFiles;
using test::makePdf;
using test::writePdf;

class MissionTest : public test::TempDirTest {
protected:
    // Writes a PDF with `pages` pages into tmp/in and makes an item that is told the same page
    // count.
    std::unique_ptr<CPDF2ImageFileItem> Item(const std::string& name, int pages)
    {
        fs::path path = tmp / "in" / name;
        writePdf(path, makePdf(pages));
        return std::make_unique<CPDF2ImageFileItem>(path.string(), pages);
    }

    // 48 dpi keeps the pictures small; with doneCreatDir off, pictures go into a folder named
    // after the file, next to it.
    static CPDF2ImageMissionOptions Options()
    {
        CPDF2ImageMissionOptions o;
        o.dpi = 48;
        o.doneCreatDir = false;
        return o;
    }
};

TEST_F(MissionTest, PagesGoIntoAFolderPerFile)
{
    struct Case {
        const char* file;
        bool doneCreatDir;
        const char* folder;
    };
    // With doneCreatDir on, a "Korvane" level is added under the input folder. A title ending in
    // "." or " " gets that last character replaced by "_".
    const Case cases[] = {
        {"a.pdf", true, "in/Korvane/a/"},
        {"report.pdf", false, "in/report/"},
        {"notes..pdf", false, "in/notes_/"},  // the title "notes." must not end the folder name
        {"space .pdf", false, "in/space_/"},
    };
    for (const Case& c : cases) {
        auto item = Item(c.file, 2);
        CPDF2ImageMissionOptions o = Options();
        o.doneCreatDir = c.doneCreatDir;
        CPDF2ImageMission mission(*item, o);
        // A successful Run returns 0 and leaves the item succeeded, finished and at 100.
        // OutputPath is the pictures' folder, with its trailing slash.
        EXPECT_EQ(mission.Run(), 0);
        EXPECT_EQ(item->status.load(), kStatusSucceeded) << c.file;
        EXPECT_EQ(item->phase.load(), kPhaseFinished);
        EXPECT_EQ(item->progress.load(), 100.0);
        EXPECT_EQ(item->OutputPath(), (tmp / c.folder).string()) << c.file;
        EXPECT_EQ(listFiles(tmp / c.folder), (std::vector<std::string>{"1.jpg", "2.jpg"})) << c.file;
    }
}

TEST_F(MissionTest, LongPictureGoesStraightIntoTheOutputFolder)
{
    auto item = Item("a.pdf", 3);
    writeFile("out/a.jpg", "keep");
    CPDF2ImageMissionOptions o = Options();
    // outputType 1 sends results to outputDir. A long picture is one file named after the PDF,
    // placed directly there; the existing "a.jpg" pushes it to "a(1).jpg", and OutputPath names
    // that file.
    o.outputType = 1;
    o.outputDir = (tmp / "out").string() + "/";
    o.longPicture = true;
    CPDF2ImageMission mission(*item, o);
    mission.Run();
    EXPECT_EQ(item->status.load(), kStatusSucceeded);
    EXPECT_EQ(item->OutputPath(), (tmp / "out" / "a(1).jpg").string());
    EXPECT_EQ(listFiles(tmp / "out"), (std::vector<std::string>{"a(1).jpg", "a.jpg"}));
}

TEST_F(MissionTest, SelectionIsFittedToTheFile)
{
    struct Case {
        CPageSelection selection;
        std::vector<std::string> files;
    };
    CPageSelection first10;
    first10.Choose(CPageSelection::Choice::First);
    first10.firstCount = 10;
    CPageSelection even;
    even.Choose(CPageSelection::Choice::OddEven);
    even.odd = false;
    // These counts belong to other choices, so the odd/even choice must ignore them.
    even.firstCount = 10;   // leftovers of earlier choices change nothing
    even.selectedCount = 9;
    CPageSelection custom;
    custom.Choose(CPageSelection::Choice::Custom);
    custom.pageCount = 4;
    custom.customText = "4,2";
    const Case cases[] = {
        {first10, {"1.png", "2.png", "3.png", "4.png"}},
        {even, {"2.png", "4.png"}},
        {custom, {"2.png", "4.png"}},
    };
    for (const Case& c : cases) {
        // Removing tmp/in also removes the previous case's pictures before the PDF is written
        // again.
        fs::remove_all(tmp / "in");
        auto item = Item("a.pdf", 4);
        item->SetPageSelection(c.selection);
        CPDF2ImageMissionOptions o = Options();
        // picFmt 1 gives PNG pictures, as the expected names show.
        o.picFmt = 1;
        CPDF2ImageMission(*item, o).Run();
        EXPECT_EQ(listFiles(tmp / "in" / "a"), c.files);
    }
}

TEST_F(MissionTest, SharedSelectionWinsWhenItAppliesToAll)
{
    auto item = Item("a.pdf", 4);
    CPageSelection last1;
    last1.Choose(CPageSelection::Choice::Last);
    last1.lastCount = 1;
    SetSharedPageSelection(last1);
    SetApplySelectionToAll(true);
    CPDF2ImageMission(*item, Options()).Run();
    // The shared selection is global, so it is reset right after Run and before any expectation,
    // which keeps a failing check from leaving it set for later tests.
    SetApplySelectionToAll(false);
    SetSharedPageSelection(CPageSelection());
    EXPECT_EQ(listFiles(tmp / "in" / "a"), (std::vector<std::string>{"4.jpg"}));
}

TEST_F(MissionTest, OutputFolderThatCannotBeMadeFailsBeforeRendering)
{
    auto item = Item("a.pdf", 2);
    // A plain file where a folder is needed makes tmp/blocker/sub impossible to create.
    writeFile("blocker", "a file where a folder should be");
    CPDF2ImageMissionOptions o = Options();
    o.outputType = 1;
    o.outputDir = (tmp / "blocker" / "sub").string();
    CPDF2ImageMission mission(*item, o);
    // Run returns -22 for this folder failure, unlike the 0 it returns when a file fails during
    // conversion, while the item itself records -3.
    EXPECT_EQ(mission.Run(), -22);
    EXPECT_EQ(item->status.load(), kStatusFailed);
    EXPECT_EQ(item->phase.load(), kPhaseFinished);
    EXPECT_EQ(item->errorCode.load(), -3);
    EXPECT_EQ(item->ErrorText(), "输出路径错误");
    EXPECT_EQ(mission.LastError(), "输出路径错误");
}

TEST_F(MissionTest, FailedFileKeepsItsErrorAndLeavesNothing)
{
    auto item = Item("a.pdf", 2);
    // The item was counted with 2 pages; its file is then replaced by damaged bytes, so the
    // failure comes from parsing when the mission runs.
    writePdf(tmp / "in" / "a.pdf", test::damagedPdf());
    CPDF2ImageMission mission(*item, Options());
    EXPECT_EQ(mission.Run(), 0);
    EXPECT_EQ(item->status.load(), kStatusFailed);
    EXPECT_EQ(item->errorCode.load(), -1);
    EXPECT_EQ(item->ErrorText(), "解析PDF失败");
    EXPECT_EQ(item->OutputPath(), "");
    EXPECT_FALSE(fs::exists(tmp / "in" / "a"));  // the folder made for it is gone again
}

TEST_F(MissionTest, CancelWhileConvertingLeavesAWaitingItemAndNoFiles)
{
    auto item = Item("a.pdf", 150);
    CPDF2ImageMissionOptions o = Options();
    o.picFmt = 1;
    CPDF2ImageMission mission(*item, o);
    bool cancelled = false;
    std::thread worker([&] { mission.Run(); });
    // 150 pages keep the conversion running long enough to cancel. The loop waits for the first
    // progress, or for the item to succeed already, which the ASSERT below then reports.
    while (item->progress.load() == 0.0 && item->status.load() != kStatusSucceeded)
        std::this_thread::yield();
    cancelled = mission.Cancel();
    worker.join();
    ASSERT_TRUE(cancelled) << "the file finished before the cancel";
    // A cancelled item is put back to waiting and idle, with no progress, error or output, and its
    // folder is removed.
    EXPECT_EQ(item->status.load(), kStatusWaiting);
    EXPECT_EQ(item->phase.load(), kPhaseIdle);
    EXPECT_EQ(item->progress.load(), 0.0);
    EXPECT_EQ(item->errorCode.load(), 0);
    EXPECT_EQ(item->ErrorText(), "");
    EXPECT_EQ(item->OutputPath(), "");
    EXPECT_FALSE(fs::exists(tmp / "in" / "a"));
}

// A cancelled file removes only the folder of its own pages: the new product folder above it
// may be taking another conversion's result, which has no name yet and so looks empty.
TEST_F(MissionTest, CancelKeepsTheSharedFolderAnotherResultIsWritingInto)
{
    auto item = Item("a.pdf", 150);
    CPDF2ImageMissionOptions o = Options();
    o.picFmt = 1;
    o.doneCreatDir = true;
    CPDF2ImageMission mission(*item, o);
    std::thread worker([&] { mission.Run(); });
    while (item->progress.load() == 0.0 && item->status.load() != kStatusSucceeded)
        std::this_thread::yield();
    CAtomicOutput other;
    // Opening an output in the shared Korvane folder before the cancel plays the part of another
    // conversion whose result is still unnamed.
    const bool opened = other.Open((tmp / "in" / "Korvane").string());
    const bool cancelled = mission.Cancel();
    worker.join();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(cancelled) << "the file finished before the cancel";
    EXPECT_FALSE(fs::exists(tmp / "in" / "Korvane" / "a"));
    // After the cancel, that other result must still commit at Korvane/b.png.
    EXPECT_EQ(other.Commit("b", "png"), (tmp / "in" / "Korvane" / "b.png").string());
}

TEST_F(MissionTest, CancelBeforeRunConvertsNothing)
{
    auto item = Item("a.pdf", 2);
    CPDF2ImageMission mission(*item, Options());
    // Cancel before Run returns true; Run then leaves the item waiting, with only the source file
    // in tmp/in.
    EXPECT_TRUE(mission.Cancel());
    mission.Run();
    EXPECT_EQ(item->status.load(), kStatusWaiting);
    EXPECT_EQ(item->ErrorText(), "");
    EXPECT_EQ(listFiles(tmp / "in"), (std::vector<std::string>{"a.pdf"}));
}

TEST_F(MissionTest, CommandLineRangeOverridesTheSelection)
{
    auto item = Item("a.pdf", 5);
    // The override "-2-" gives pages 4 and 5 of the five, in place of the item's own selection.
    item->pageRangeOverride = "-2-";
    CPDF2ImageMission(*item, Options()).Run();
    EXPECT_EQ(listFiles(tmp / "in" / "a"), (std::vector<std::string>{"4.jpg", "5.jpg"}));
}

TEST_F(MissionTest, ItemMakerRefusesUncountablePdfs)
{
    Rejection why;
    // The third argument supplies the page count: 0 refuses the file with code -1 and a reason,
    // while 7 makes an item holding that count.
    EXPECT_EQ(MakePDF2ImageItem("x.pdf", why, [](const std::string&) { return 0; }), nullptr);
    EXPECT_EQ(why.code, -1);
    EXPECT_EQ(why.reason, "PDF解析异常");
    auto made = MakePDF2ImageItem("x.pdf", why, [](const std::string&) { return 7; });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CPDF2ImageFileItem&>(*made).pageCount, 7);
}

// Records each finished item's name and result under a mutex; WaitForBatchEnd blocks until
// OnBatchEnd has run once, then returns the results in the order received.
class Listener : public IMissionListener {
public:
    void OnMissionDone(CFileItemBase& item) override
    {
        std::lock_guard lock(mutex_);
        results_.emplace_back(item.fileName, item.result.load());
    }
    void OnBatchEnd() override
    {
        std::lock_guard lock(mutex_);
        ++ends_;
        changed_.notify_all();
    }
    std::vector<std::pair<std::string, int>> WaitForBatchEnd()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ends_ > 0; });
        return results_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, int>> results_;
    int ends_ = 0;
};

class NoQuestions : public SUIShareCustom {
public:
    // Answers the controller without asking anyone: a target that cannot be written cancels, and
    // low disk space continues.
    Choice NotWritable(const std::string&) override { return Choice::Cancel; }
    Choice LowSpace(const std::string&) override { return Choice::Continue; }
};

TEST_F(MissionTest, ControllerRunsTheBatchWithTheSettingsOfItsFile)
{
    const fs::path ini = dataDir() / "module-pdf2image" / "config.ini";
    {
        CPDF2ImageOutParam settings(ini);
        settings.outputDpi = 48;
        settings.picFmt = 1;
        settings.outputType = 1;
        settings.outputDir = (tmp / "out").string();
        ASSERT_TRUE(settings.Save());
    }
    // The global doneCreatDir is turned off for this batch and turned back on at the end, once the
    // controller is gone.
    GlobalSetting::Instance().doneCreatDir = false;
    auto good = Item("good.pdf", 2);
    auto bad = Item("bad.pdf", 2);
    writePdf(tmp / "in" / "bad.pdf", test::damagedPdf());
    auto other = Item("other.pdf", 1);
    Listener listener;
    NoQuestions ask;
    {
        CPDF2ImageController controller(listener, ini);
        // An empty list starts no batch.
        EXPECT_FALSE(controller.StartAll({}, ask).started);
        StartOutcome outcome = controller.StartAll({good.get(), bad.get(), other.get()}, ask);
        EXPECT_TRUE(outcome.started);
        // Results arrive in list order, with result 1 for the damaged file and 0 for the two good
        // ones.
        EXPECT_EQ(listener.WaitForBatchEnd(),
                  (std::vector<std::pair<std::string, int>>{{"good.pdf", 0}, {"bad.pdf", 1}, {"other.pdf", 0}}));
        controller.Settings().isLongPic = 1;  // saved when the controller goes
    }
    GlobalSetting::Instance().doneCreatDir = true;
    // With outputType 1, each file gets its own folder under tmp/out; the damaged file leaves
    // none.
    EXPECT_EQ(listFiles(tmp / "out"), (std::vector<std::string>{"good/1.png", "good/2.png", "other/1.png"}));
    EXPECT_EQ(bad->ErrorText(), "解析PDF失败");
    EXPECT_EQ(CPDF2ImageOutParam(ini).isLongPic, 1);
}

TEST_F(MissionTest, SettingsOutOfRangeLoadAsDefaults)
{
    // Out-of-range values load as defaults (dpi 10 → 192, direction 0 → 2, picfmt 5 → 0), while
    // the valid outputType, islongpic and outputdir are kept.
    fs::path ini = writeFile("config.ini",
                             "[PDF2IMAGE]\noutputdpi=10\nlongpicdirection=0\npicfmt=5\noutputType=1\n"
                             "islongpic=1\noutputdir=/some/where/\n");
    CPDF2ImageOutParam settings(ini);
    EXPECT_EQ(settings.outputDpi, 192);
    EXPECT_EQ(settings.longPicDirection, 2);
    EXPECT_EQ(settings.picFmt, 0);
    EXPECT_EQ(settings.outputType, 1);
    EXPECT_EQ(settings.isLongPic, 1);
    EXPECT_EQ(settings.outputDir, "/some/where/");

    // A missing ini gives defaults, including a non-empty outputDir ending in '/'. Save succeeds
    // even though tmp/fresh was never made, and a reload reads back 384.
    CPDF2ImageOutParam fresh(tmp / "fresh" / "config.ini");
    EXPECT_EQ(fresh.outputDpi, 192);
    EXPECT_EQ(fresh.longPicDirection, 2);
    EXPECT_FALSE(fresh.outputDir.empty());
    EXPECT_EQ(fresh.outputDir.back(), '/');
    fresh.outputDpi = 384;
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(CPDF2ImageOutParam(tmp / "fresh" / "config.ini").outputDpi, 384);
}

} // namespace
} // namespace pictavo
