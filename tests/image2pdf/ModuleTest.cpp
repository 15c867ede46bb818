// The image-to-PDF module: list rules, settings, and the controller's two modes run through the
// manager with the real script and the real imaging engine.
#include "Image2PdfTestSupport.h"

#include "common/TestDirs.h"
#include "image2pdf/CImage2PDFController.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Every question is answered with Cancel and counted, so a test can prove that none was asked.
class NoQuestions : public SUIShareCustom {
public:
    Choice NotWritable(const std::string&) override
    {
        ++asked;
        return Choice::Cancel;
    }
    Choice LowSpace(const std::string&) override
    {
        ++asked;
        return Choice::Cancel;
    }
    int asked = 0;
};

// Each test gets its own data folder. doneCreatDir starts false, so outputs land beside the
// pictures; OutputFolderRules turns it on to use kProductFolder.
class ModuleTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        global = std::make_unique<GlobalSetting>(dataDir() / "config.ini");
        global->doneCreatDir = false;
        Fresh();
    }
    // A new list and controller over an empty pictures folder (for loops over cases).
    void Fresh(const Img2PdfLocations& locations = {"/usr/bin/python3", RealScriptDir()})
    {
        // The controller is built over `*list`, so it is reset before the list it was given is
        // replaced.
        controller.reset();
        list = NewImage2PDFList();
        controller = std::make_unique<CImage2PDFController>(listener, *list, IniPath(), *global);
        controller->SetScriptLocations(locations);
        // Each case starts with no pictures and no PDFs from the case before.
        fs::remove_all(Folder());
    }
    void TearDown() override
    {
        // The controller goes before the base class removes the temporary folders.
        controller.reset();
        TempDirTest::TearDown();
    }

    fs::path IniPath() const { return dataDir() / "module-image2pdf" / "config.ini"; }
    fs::path Folder() const { return tmp / "pictures"; }

    CImage2PDFFileItem* Add(const std::string& name, PictureKind kind, int width, int height)
    {
        const fs::path path = Folder() / (name + "." + FileExtension(kind));
        DrawPicture(path, kind, width, height);
        Rejection rejection;
        // The cast assumes the image-to-PDF list hands back its own item type. A rejection returns
        // null and the failed expectation shows the reason.
        auto* item = static_cast<CImage2PDFFileItem*>(list->Intake(path.string(), rejection));
        EXPECT_NE(item, nullptr) << rejection.reason;
        return item;
    }

    bool StartAll()
    {
        // Only the flag for whether anything started is used. The questions object answers any
        // prompt.
        return controller->StartAll(list->Items(), ask).started;
    }
    void RunAll()
    {
        ASSERT_TRUE(StartAll());
        // Waiting for idle means every notice of the batch has been recorded before the checks.
        controller->Manager().WaitIdle();
    }

    // The PDFs in the pictures' folder and below.
    std::vector<std::string> Pdfs() const
    {
        std::vector<std::string> pdfs;
        for (const std::string& file : listFiles(Folder())) {
            // `size() > 4` leaves out a file named just ".pdf", and only the exact lowercase
            // suffix counts.
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".pdf") == 0)
                pdfs.push_back(file);
        }
        return pdfs;
    }

    RecordingListener listener;
    NoQuestions ask;
    std::unique_ptr<GlobalSetting> global;
    std::unique_ptr<CImage2PDFList> list;
    std::unique_ptr<CImage2PDFController> controller;
};

TEST_F(ModuleTest, OnePdfPerPictureBesideEachPicture)
{
    Add("a", PictureKind::Jpeg, 60, 40);
    Add("b", PictureKind::PngAlpha, 30, 50);
    Add("c", PictureKind::Gif, 20, 20);

    // One mission per picture gives three done notices inside one batch.
    RunAll();

    EXPECT_EQ(listener.Done().size(), 3u);
    EXPECT_EQ(listener.BatchEnds(), 1);
    for (CImage2PDFFileItem* item : list->Items()) {
        SCOPED_TRACE(item->fileName);
        EXPECT_EQ(item->status.load(), kStatusSucceeded);
        EXPECT_EQ(item->result.load(), kResultSuccess);
        // Each PDF is named after the item's title and sits in the picture's own folder.
        EXPECT_EQ(item->OutputPath(), (Folder() / (item->title + ".pdf")).string());
        const PdfFacts pdf = InspectPdf(item->OutputPath());
        EXPECT_TRUE(pdf.checked);
        // Each PDF holds exactly one image, at the picture's pixel size.
        EXPECT_EQ(pdf.imageSizes, (std::vector<std::pair<int, int>>{{item->width, item->height}}));
    }
    EXPECT_EQ(TempLeftovers(dataDir()), std::vector<std::string>{});
}

TEST_F(ModuleTest, SinglePdfFollowsTheListOrderAsOneJob)
{
    struct Case {
        const char* name;
        bool swapFirstTwo;
        const char* pdfName;
        std::vector<std::pair<int, int>> pages;
    };
    // The merged file takes the title of the row that is first when the run starts, followed by
    // "_合并": "a" as listed, "b" after the swap. The pages follow the rows.
    const Case cases[] = {
        {"as listed", false, "a_合并.pdf", {{60, 40}, {30, 50}, {20, 20}}},
        {"rows moved", true, "b_合并.pdf", {{30, 50}, {60, 40}, {20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        controller->Settings().isoutputsinglepdf = 1;
        Add("a", PictureKind::Jpeg, 60, 40);
        Add("b", PictureKind::Png, 30, 50);
        Add("c", PictureKind::Tiff, 20, 20);
        if (c.swapFirstTwo) {
            ASSERT_TRUE(list->Swap(0, 1));
        }
        // The listener lives across cases, so only the notices added by this run are counted.
        const std::size_t doneBefore = listener.Done().size();

        RunAll();

        EXPECT_EQ(listener.Done().size(), doneBefore + 1); // one mission for the whole list
        const std::string output = (Folder() / c.pdfName).string();
        for (CImage2PDFFileItem* item : list->Items()) {
            EXPECT_EQ(item->status.load(), kStatusSucceeded);
            EXPECT_EQ(item->result.load(), kResultSuccess);
            // Every row of the merged job reports full progress and the same output path.
            EXPECT_EQ(item->progress.load(), 100.0);
            EXPECT_EQ(item->OutputPath(), output);
        }
        const PdfFacts pdf = InspectPdf(output);
        EXPECT_TRUE(pdf.checked);
        EXPECT_EQ(pdf.imageSizes, c.pages);
        EXPECT_EQ(Pdfs(), std::vector<std::string>{c.pdfName});
        EXPECT_EQ(TempLeftovers(dataDir()), std::vector<std::string>{});
    }
}

TEST_F(ModuleTest, APictureThatDoesNotDecodeFailsItsJobAndLeavesNoPdf)
{
    for (int single : {0, 1}) {
        SCOPED_TRACE(single);
        Fresh();
        controller->Settings().isoutputsinglepdf = single;
        Add("a", PictureKind::Jpeg, 60, 40);
        CImage2PDFFileItem* cut = Add("cut", PictureKind::Jpeg, 200, 100);
        // Half the bytes keep a whole header, so intake accepts the file and only the conversion
        // fails.
        CutFile(cut->sourcePath, static_cast<std::size_t>(cut->fileSize / 2));
        Add("c", PictureKind::Png, 20, 20);

        RunAll();

        for (CImage2PDFFileItem* item : list->Items()) {
            SCOPED_TRACE(item->title);
            // Merged, one bad picture fails every row; alone, only its own row fails.
            const bool fails = single == 1 || item == cut;
            EXPECT_EQ(item->status.load(), fails ? kStatusFailed : kStatusSucceeded);
            EXPECT_EQ(item->result.load(), fails ? kResultFailure : kResultSuccess);
            if (fails) {
                // Alone the script's exit code; merged, every row carries -1.
                EXPECT_EQ(item->errorCode.load(), single == 1 ? -1 : 3);
                EXPECT_EQ(item->ErrorText(), kTextScriptFailed);
                EXPECT_EQ(item->OutputPath(), "");
            }
        }
        // No partial PDF is left behind: merged leaves none at all, and alone leaves only the two
        // good ones.
        EXPECT_EQ(Pdfs(), single == 1 ? std::vector<std::string>() : std::vector<std::string>({"a.pdf", "c.pdf"}));
        EXPECT_EQ(TempLeftovers(dataDir()), std::vector<std::string>{});
    }
}

TEST_F(ModuleTest, AScriptExitCodeReachesTheItem)
{
    controller->SetScriptLocations(StandInScript(tmp / "exit2", "import sys\nsys.exit(2)\n"));
    CImage2PDFFileItem* item = Add("a", PictureKind::Jpeg, 60, 40);

    RunAll();

    EXPECT_EQ(item->status.load(), kStatusFailed);
    EXPECT_EQ(item->result.load(), kResultFailure);
    EXPECT_EQ(item->errorCode.load(), 2);
    EXPECT_EQ(item->ErrorText(), kTextScriptFailed);
    EXPECT_EQ(Pdfs(), std::vector<std::string>{});
}

// A stand-in that stops on a named pipe until the test lets it go on into the real script.
TEST_F(ModuleTest, MergedRowsConvertTogetherAndCancelTogether)
{
    const fs::path gateDir = tmp / "gated";
    const std::string body = "import os, sys\n"
                             "here = os.path.dirname(os.path.abspath(__file__))\n"
                             "with open(os.path.join(here, 'pid'), 'w') as f:\n"
                             "    f.write(str(os.getpid()))\n"
                             "with open(os.path.join(here, 'gate'), 'rb') as g:\n"
                             "    g.read(1)\n"
                             "os.execv(sys.executable, [sys.executable, '-P', '" +
                             RealScriptDir() + "/img2pdf.py'] + sys.argv[1:])\n";
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "let go on");
        // Cleared each round so the old FIFO and pid file are gone before the new ones are made.
        fs::remove_all(gateDir);
        Fresh(StandInScript(gateDir, body));
        ASSERT_EQ(::mkfifo((gateDir / "gate").c_str(), 0600), 0);
        controller->Settings().isoutputsinglepdf = 1;
        Add("a", PictureKind::Jpeg, 60, 40);
        Add("b", PictureKind::Bmp, 30, 50);
        Add("c", PictureKind::Png, 20, 20);
        const std::string output = (Folder() / "a_合并.pdf").string();

        ASSERT_TRUE(StartAll());
        // Opening the pipe waits for the script to open its end: it is running now.
        const int gate = ::open((gateDir / "gate").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(gate, 0);
        for (CImage2PDFFileItem* item : list->Items()) {
            EXPECT_EQ(item->status.load(), kStatusConverting);
            // Blocked on the gate, the job has started but every row is still in its queued phase.
            EXPECT_EQ(item->phase.load(), kPhaseQueued);
            EXPECT_EQ(item->OutputPath(), output);
        }
        // The PDF is being written into a file without a name: a crash now leaves nothing.
        EXPECT_EQ(Pdfs(), std::vector<std::string>());
        // Cancelling while the script waits on the gate shows that the manager ends the process
        // itself.
        if (cancel)
            controller->Manager().CancelAll();
        else
            EXPECT_EQ(::write(gate, "x", 1), 1);
        // The gate closes only after idle. Closing it earlier would give the script end of file
        // and let it go on, hiding whether cancel ended it.
        controller->Manager().WaitIdle();
        ::close(gate);

        for (CImage2PDFFileItem* item : list->Items()) {
            // A cancelled row returns to waiting with no error and no output path, as if never
            // run.
            EXPECT_EQ(item->status.load(), cancel ? kStatusWaiting : kStatusSucceeded);
            EXPECT_EQ(item->phase.load(), cancel ? kPhaseIdle : kPhaseFinished);
            EXPECT_EQ(item->result.load(), cancel ? kResultCancelled : kResultSuccess);
            EXPECT_EQ(item->errorCode.load(), 0);
            EXPECT_EQ(item->ErrorText(), "");
            EXPECT_EQ(item->OutputPath(), cancel ? "" : output);
        }
        EXPECT_EQ(Pdfs(), cancel ? std::vector<std::string>() : std::vector<std::string>(1, "a_合并.pdf"));
        const pid_t pid = std::stoi(readFile(gateDir / "pid"));
        // In both rounds the script's process no longer exists, not even as a zombie.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(TempLeftovers(dataDir()), std::vector<std::string>{});
    }
}

TEST_F(ModuleTest, OutputFolderRules)
{
    CImage2PDFFileItem* item = Add("a", PictureKind::Jpeg, 60, 40);

    global->doneCreatDir = true;
    RunAll();
    // With doneCreatDir set, the PDF goes into kProductFolder beside the picture.
    EXPECT_EQ(item->OutputPath(), (Folder() / kProductFolder / "a.pdf").string());
    EXPECT_TRUE(InspectPdf(item->OutputPath()).checked);

    // A second run never overwrites the first output.
    RunAll();
    // The second run finds a.pdf taken and adds "(1)".
    EXPECT_EQ(item->OutputPath(), (Folder() / kProductFolder / "a(1).pdf").string());

    // A file where the product folder should be: the folder cannot be made.
    fs::remove_all(Folder() / kProductFolder);
    // A regular file with the folder's name makes creating the folder fail.
    std::ofstream(Folder() / kProductFolder) << "x";
    RunAll();
    EXPECT_EQ(item->status.load(), kStatusFailed);
    EXPECT_EQ(item->errorCode.load(), kCodeImage2PDFOutputError);
    EXPECT_EQ(item->ErrorText(), kTextImage2PDFOutputError);
    // The failure is reported on the item, and no question is put to the user.
    EXPECT_EQ(ask.asked, 0);
}

TEST_F(ModuleTest, StartingAnEmptyListDoesNothing)
{
    for (int single : {0, 1}) {
        controller->Settings().isoutputsinglepdf = single;
        // With nothing listed, neither mode starts, and no batch ends.
        EXPECT_FALSE(StartAll());
    }
    EXPECT_EQ(listener.BatchEnds(), 0);
}

TEST_F(ModuleTest, TheListTakesPicturesWhoseSizeCanBeRead)
{
    const std::string good = (Folder() / "good.JPG").string();
    DrawPicture(good, PictureKind::Jpeg, 64, 48);
    const std::string cut = (Folder() / "cut.jpg").string();
    DrawPicture(cut, PictureKind::Jpeg, 64, 48);
    const std::string big = (Folder() / "big.tif").string();
    DrawPicture(Folder() / "classic.tif", PictureKind::Tiff, 64, 48);
    int code = -1;
    // The TIFF64: prefix makes convert write BigTIFF.
    RunTool({"/usr/bin/convert", (Folder() / "classic.tif").string(), "TIFF64:" + big}, code);
    ASSERT_EQ(code, 0);
    CutFile(cut, fs::file_size(cut) / 2);
    const fs::path garbage = writeFile("pictures/garbage.png", "not a picture at all");
    const fs::path empty = writeFile("pictures/empty.gif", "");
    const fs::path text = writeFile("pictures/notes.txt", "text");
    const fs::path pipe = Folder() / "pipe.png";
    // A FIFO with no writer would block a plain open for reading, so this case finishes only if
    // Intake does not wait on it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::int32_t code;
        const char* reason; // empty: accepted
    };
    // The upper-case ".JPG" is accepted. The second intake of `good` is refused as a duplicate. A
    // missing path, an empty file, a FIFO and text with a picture's extension all fail to parse,
    // while notes.txt is refused as unsupported.
    const Case cases[] = {
        {good, 0, ""},
        {cut, 0, ""}, // the header is whole: only the conversion finds the rest missing
        {big, 0, ""}, // BigTIFF
        {good, kCodeDuplicate, kReasonDuplicate},
        {garbage.string(), kCodeUnreadable, kReasonImageParse},
        {empty.string(), kCodeUnreadable, kReasonImageParse},
        {(Folder() / "vanished.tif").string(), kCodeUnreadable, kReasonImageParse},
        {pipe.string(), kCodeUnreadable, kReasonImageParse},
        {text.string(), kCodeUnsupported, kReasonUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Rejection rejection;
        auto* item = static_cast<CImage2PDFFileItem*>(list->Intake(c.path, rejection));
        if (*c.reason == '\0') {
            ASSERT_NE(item, nullptr) << rejection.reason;
            // Every accepted picture, the cut one and the BigTIFF included, reports its size as
            // "64*48".
            EXPECT_EQ(item->ResolutionText(), "64*48");
        } else {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(rejection.code, c.code);
            EXPECT_EQ(rejection.reason, c.reason);
        }
    }
    // Only the three accepted pictures enter the list.
    EXPECT_EQ(list->Size(), 3u);
}

TEST(Image2PDFOutParam, ValuesOutOfRangeReadAsDefaults)
{
    TempDir dir;
    const fs::path ini = dir / "config.ini";
    // isuniformwidth=2 and isoutputsinglepdf=-1 lie outside 0 and 1; the other values are in
    // range.
    std::ofstream(ini) << "[IMAGE2PDF]\noutputdir=/srv/out/\noutputType=1\niscompressimage=1\n"
                          "isuniformwidth=2\nisoutputsinglepdf=-1\n";
    CImage2PDFOutParam settings(ini);
    EXPECT_EQ(settings.outputdir, "/srv/out/");
    EXPECT_EQ(settings.outputType, 1);
    EXPECT_EQ(settings.iscompressimage, 1);
    // Out-of-range values read as 0, while outputdir keeps its trailing slash as written.
    EXPECT_EQ(settings.isuniformwidth, 0);
    EXPECT_EQ(settings.isoutputsinglepdf, 0);

    settings.isuniformwidth = 1;
    settings.isoutputsinglepdf = 1;
    // After Save, a fresh read sees the new flags and the unchanged folder.
    ASSERT_TRUE(settings.Save());
    CImage2PDFOutParam again(ini);
    EXPECT_EQ(again.isuniformwidth, 1);
    EXPECT_EQ(again.isoutputsinglepdf, 1);
    EXPECT_EQ(again.outputdir, "/srv/out/");
}

} // namespace
} // namespace pictavo::test
