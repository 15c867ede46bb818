// Conversion jobs: modes, keep-format, output names, cancel and failures, with real pictures.
#include "image/ImageOptions.h"
#include "framework/Naming.h"
#include "image/ImgTasks.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <mutex>

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::Inspect;

// Collects results from the pool's worker threads; Next hands them out one by one in arrival
// order, blocking until one is there.
class Results : public IImgResultListener {
public:
    void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) override {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
        cv_.notify_all();
    }
    // The next result (in arrival order), waiting for it.
    std::unique_ptr<CImgTaskResult> Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers spurious wakeups and results that arrived before Next was called.
        cv_.wait(lock, [this] { return taken_ < results_.size(); });
        // The moved-out slot stays in the vector as a null pointer, so Count still includes
        // results already taken.
        return std::move(results_[taken_++]);
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<CImgTaskResult>> results_;
    std::size_t taken_ = 0;
};

// Every regular file below `folder`, relative.
std::vector<std::string> AllFiles(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overloads turn a missing folder into an empty list instead of an exception,
    // which the checks that expect no output rely on when `out` was never created.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), folder).string());
    // Sorted so that lists compare independently of directory order.
    std::sort(files.begin(), files.end());
    return files;
}

class ImgTasks : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Sources go under src; `out` is not created here, so tests can tell whether a task made
        // it.
        fs::create_directories(tmp / "src");
    }

    std::string Src(const std::string& name) const { return (tmp / "src" / name).string(); }
    std::string Out() const { return (tmp / "out").string(); }

    CiConvertArgs IntoOut(CiConvertArgs args = {}) const {
        // outputType 2 with a folder and productSubfolder 0 writes straight into `out`, as
        // ChooseOutputPath's cases show.
        args.outputType = 2;
        args.outputFolder = Out();
        args.productSubfolder = 0;
        return args;
    }

    CiImageOptions Options() const {
        CiImageOptions options;
        options.dir = Out() + "/";
        options.outputType = 1;
        return options;
    }

    // Queues one conversion in a pool and waits for its result.
    std::unique_ptr<CImgTaskResult> RunOne(const CiConvertArgs& args, const std::string& source) {
        // A one-thread pool per call; results arrive at the fixture's shared listener, so Next
        // returns this conversion's result as long as no earlier one is left unread.
        CTaskPool pool(1);
        auto task = std::make_shared<CConvertTask>(results, args, source, nullptr);
        // The key is the same "convert|" form that the cancel tests pass to CancelByKey.
        EXPECT_TRUE(pool.AddTask("convert|" + source, task));
        return results->Next();
    }

    std::shared_ptr<Results> results = std::make_shared<Results>();
};

// The picture list shows sizes as the PDF lists do ("361.4 KB"), not in a format of its own.
TEST(ImgAnalysis, SizeTextIsTheProgramsOne) {
    // Values at and around the 1024 boundary and 5 * 2^40 bytes, all compared against the
    // program's own formatter.
    for (std::uint64_t bytes : {0ull, 1023ull, 1536ull, 370074ull, 1824522ull, 5497558138880ull})
        EXPECT_EQ(AnalysisSizeText(bytes), FormatFileSize(bytes)) << bytes;
}

TEST(ImgProgress, MapsItsStageAndNeverGoesBack) {
    auto cell = std::make_shared<std::atomic<int>>(0);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Stage 2, tag prefix "Resiz", range starting at 20 and spanning 20: 5 of 10 moves the cell to
    // 20 + 20 * 5 / 10 = 30, a later 2 of 10 would give 24 and is ignored, and 10 of 10 gives 40.
    CCMNProgress resize(cell, cancel, 2, "Resiz", 20, 20);
    EXPECT_EQ(resize.StageId(), 2);
    resize.Progress("Load/Image/a.png", 9, 10);
    EXPECT_EQ(cell->load(), 0);  // an unrelated tag does not move the bar
    resize.Progress("Resize/Image/a.png", 5, 10);
    EXPECT_EQ(cell->load(), 30);
    resize.Progress("Resize/Image/a.png", 2, 10);
    EXPECT_EQ(cell->load(), 30);
    resize.Progress("Resize/Image/a.png", 10, 10);
    EXPECT_EQ(cell->load(), 40);
    // With the last argument false any tag counts: 1 of 2 over 0..100 gives 50, above the earlier
    // 40, so the cell moves.
    CCMNProgress any(cell, cancel, 9, "Save/", 0, 100, false);
    any.Progress("Dither/Image", 1, 2);
    EXPECT_EQ(cell->load(), 50);
    EXPECT_FALSE(any.IsCancelled());
    cancel->store(true);
    EXPECT_TRUE(any.IsCancelled());
    EXPECT_TRUE(any.Progress("Save/Image", 1, 1));  // cancel goes through IsCancelled only
}

TEST_F(ImgTasks, AnalysisReadsSizeAndDimensions) {
    test::DrawPhoto(Src("a.png"), 101, 51);
    test::DrawSideways(Src("side.jpg"));
    writeFile("src/bad.jpg", "not a picture");
    CImgTaskResult result;
    result.sourcePath = Src("a.png");
    // Run returns 0 on success and 2 on failure, including an empty path.
    ASSERT_EQ(CImgAnalyzeTask().Run(result), 0);
    EXPECT_EQ(result.status, kAnalyzeSucceeded);
    // Width and height are joined with "*".
    EXPECT_EQ(result.dimensionText, "101*51");
    EXPECT_EQ(result.sizeText, AnalysisSizeText(fs::file_size(Src("a.png"))));
    CImgTaskResult side;
    side.sourcePath = Src("side.jpg");
    ASSERT_EQ(CImgAnalyzeTask().Run(side), 0);
    EXPECT_EQ(side.dimensionText, "40*60");  // as it will be shown and written
    for (const std::string& path : {Src("bad.jpg"), std::string()}) {
        CImgTaskResult bad;
        bad.sourcePath = path;
        EXPECT_EQ(CImgAnalyzeTask().Run(bad), 2);
        EXPECT_EQ(bad.status, kAnalyzeFailed);
    }
}

TEST_F(ImgTasks, RatioModeStrengthIsTheJpegQuality) {
    test::DrawPhoto(Src("a.png"), 240, 160);
    std::uintmax_t sizes[2] = {};
    const int strengths[2] = {20, 80};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(strengths[i]);
        CiImageOptions options = Options();
        SetOutputFormat(options, "jpg");
        options.mode = kModeRatio;
        options.ratioQuality = strengths[i];
        // Ratio mode at the default ratioSize keeps the width at 240, so the two outputs differ
        // only in quality.
        const auto result = RunOne(MakeConvertArgs(options, false), Src("a.png"));
        ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
        sizes[i] = fs::file_size(result->targetPath);
        EXPECT_EQ(Inspect(result->targetPath).width, 240u);
    }
    // Strength 20 must give under two thirds of strength 80's size.
    EXPECT_LT(sizes[0] * 3 / 2, sizes[1]);
}

TEST_F(ImgTasks, EveryModeProducesWhatItsOptionsAsk) {
    test::DrawPhoto(Src("a.png"), 101, 51);
    struct Case {
        const char* name;
        int mode;
        double ratio;
        unsigned width;
        unsigned height;
    };
    // Ratio 0.5 of 101x51 gives 50x25, dropping the halves; pixel mode gives 120x80 regardless of
    // aspect; size mode checks only the 3000-byte limit.
    const Case cases[] = {{"fast", kModeFast, 1.0, 101, 51},
                          {"ratio", kModeRatio, 0.5, 50, 25},
                          {"pixel", kModePixel, 1.0, 120, 80},
                          {"size", kModeSize, 1.0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiImageOptions options = Options();
        SetOutputFormat(options, "jpg");
        options.mode = c.mode;
        options.ratioSize = c.ratio;
        options.pixelWidth = 120;
        options.pixelHeight = 80;
        options.fileSize = 3000;
        const auto result = RunOne(MakeConvertArgs(options, false), Src("a.png"));
        ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
        EXPECT_EQ(result->cancelled, 0);
        EXPECT_EQ(fs::path(result->targetPath).extension(), ".jpg");
        const auto seen = Inspect(result->targetPath);
        EXPECT_EQ(seen.format, "JPEG");
        if (c.width != 0) {
            EXPECT_EQ(seen.width, c.width);
            EXPECT_EQ(seen.height, c.height);
        } else {
            EXPECT_LE(fs::file_size(result->targetPath), 3000u);
        }
        // Removed so `out` holds one result at a time.
        fs::remove(result->targetPath);
    }
}

TEST_F(ImgTasks, ScaleAppliesUnlessBothSidesAreFixed) {
    test::DrawPhoto(Src("a.png"), 101, 51);
    CiConvertArgs args = IntoOut();
    // With only the width fixed, scalePercent still applies and 101 becomes 50; once the height is
    // also fixed, the scale is ignored and the output is 30x20.
    args.width = 30;
    args.height = -1;
    args.scalePercent = 50;
    auto result = RunOne(args, Src("a.png"));
    ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
    EXPECT_EQ(Inspect(result->targetPath).width, 50u);
    args.height = 20;
    result = RunOne(args, Src("a.png"));
    ASSERT_EQ(result->status, kConvertSucceeded);
    EXPECT_EQ(Inspect(result->targetPath).width, 30u);
    EXPECT_EQ(Inspect(result->targetPath).height, 20u);
}

TEST_F(ImgTasks, KeepFormatWritesBmpPngOrJpg) {
    struct Case {
        const char* source;
        const char* extension;
        const char* coder;
    };
    // keepfmt keeps PNG and BMP, lowering the extension's case (f.PNG gives .png), and writes
    // everything else, JPEG included, as .jpg.
    const Case cases[] = {{"a.png", ".png", "PNG"}, {"b.bmp", ".bmp", "BMP"}, {"c.gif", ".jpg", "JPEG"},
                          {"d.JPEG", ".jpg", "JPEG"}, {"e.tif", ".jpg", "JPEG"}, {"f.PNG", ".png", "PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        test::DrawPhoto(Src(c.source), 40, 30);
        CiImageOptions options = Options();
        SetOutputFormat(options, "keepfmt");
        const auto result = RunOne(MakeConvertArgs(options, false), Src(c.source));
        ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
        EXPECT_EQ(fs::path(result->targetPath).extension(), c.extension);
        EXPECT_EQ(Inspect(result->targetPath).format, c.coder);
    }
    // PNG24 named directly still gets .png; the name is a_0.png because a.png from the first case
    // already exists in `out`.
    CiConvertArgs png24 = IntoOut();
    png24.formatName = "PNG24";
    png24.formatId = 64;
    const auto result = RunOne(png24, Src("a.png"));
    ASSERT_EQ(result->status, kConvertSucceeded);
    EXPECT_EQ(fs::path(result->targetPath).filename(), "a_0.png");
}

TEST_F(ImgTasks, OutputNamesNeverOverwriteAndFollowTheFolderRules) {
    test::DrawPhoto(Src("photo.png"), 20, 20);
    // The existing photo.jpg forces photo_0.jpg, the next run photo_1.jpg, and the existing file
    // keeps its content.
    writeFile("out/photo.jpg", "keep me");
    CiConvertArgs args = IntoOut();
    EXPECT_EQ(fs::path(RunOne(args, Src("photo.png"))->targetPath).filename(), "photo_0.jpg");
    EXPECT_EQ(fs::path(RunOne(args, Src("photo.png"))->targetPath).filename(), "photo_1.jpg");
    EXPECT_EQ(test::readFile(tmp / "out/photo.jpg"), "keep me");

    struct Case {
        int outputType;
        std::string folder;
        int subfolder;
        fs::path expected;
    };
    // A trailing slash makes no difference; the Korvane subfolder goes under the chosen folder, or
    // beside the source for type 1; type 0 writes beside the source with no subfolder. The second
    // case expects photo_0.jpg because the first case's file was created after its check.
    const Case cases[] = {{2, Out() + "/", 1, tmp / "out/Korvane/photo.jpg"},
                          {2, Out(), 1, tmp / "out/Korvane/photo_0.jpg"},
                          {1, Out(), 1, tmp / "src/Korvane/photo.jpg"},
                          {0, Out(), 0, tmp / "src/photo.jpg"}};
    for (const Case& c : cases) {
        CiConvertArgs where;
        where.outputType = c.outputType;
        where.outputFolder = c.folder;
        where.productSubfolder = c.subfolder;
        std::string error;
        // ChooseOutputPath only picks the name; `error` explains a failure.
        EXPECT_EQ(ChooseOutputPath(where, Src("photo.png"), error), c.expected.string()) << error;
        EXPECT_FALSE(fs::exists(c.expected));  // nothing reserved: the result is linked when whole
        std::ofstream(c.expected) << "taken";
    }
}

// Takes the output's name while the picture is being encoded, as another program could.
class TakeNameAt : public IMonitorProgress {
public:
    // Writes "theirs" at the first report whose tag starts with `tag`; it never cancels.
    TakeNameAt(fs::path path, std::string tag) : path_(std::move(path)), tag_(std::move(tag)) {}
    bool Progress(const char* tag, std::int64_t, std::int64_t) override {
        if (!taken_ && std::string(tag).rfind(tag_, 0) == 0) {
            taken_ = true;
            std::ofstream(path_) << "theirs";
        }
        return true;
    }
    bool IsCancelled() const override { return false; }

private:
    fs::path path_;
    std::string tag_;
    bool taken_ = false;
};

TEST_F(ImgTasks, ANameTakenWhileConvertingIsLeftAloneAndTheNextFreeOneIsUsed) {
    test::DrawPhoto(Src("photo.png"), 120, 80);
    CTaskPool pool(1);
    auto task = std::make_shared<CConvertTask>(results, IntoOut(), Src("photo.png"), nullptr);
    // At the first "Save/" report the monitor creates out/photo.jpg while the task is still
    // encoding; the task must finish under photo_0.jpg and leave the other file as written.
    task->AddMonitor(100, std::make_shared<TakeNameAt>(tmp / "out/photo.jpg", "Save/"));
    pool.AddTask("convert|photo", task);
    const auto result = results->Next();
    ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
    EXPECT_EQ(result->targetPath, (tmp / "out/photo_0.jpg").string());
    EXPECT_EQ(test::readFile(tmp / "out/photo.jpg"), "theirs");
    EXPECT_EQ(Inspect(result->targetPath).width, 120u);
    EXPECT_EQ(AllFiles(Out()), (std::vector<std::string>{"photo.jpg", "photo_0.jpg"}));
}

// A conversion killed before its picture is complete leaves no file of its own behind, not
// even an empty one under the result's name.
TEST_F(ImgTasks, AKilledConversionLeavesNothing) {
    test::DrawPhoto(Src("photo.png"), 400, 300);
    struct KillAt : IMonitorProgress {
        bool Progress(const char* tag, std::int64_t, std::int64_t) override {
            if (std::string(tag).rfind("Save/", 0) == 0)
                ::raise(SIGKILL);
            return true;
        }
        bool IsCancelled() const override { return false; }
    };
    // The child runs the task without a pool or listener and is killed with SIGKILL at its first
    // save report, so none of its cleanup can run; only the parent checks the folder.
    const pid_t child = ::fork();
    if (child == 0) {
        auto task = std::make_shared<CConvertTask>(nullptr, IntoOut(), Src("photo.png"), nullptr);
        task->AddMonitor(100, std::make_shared<KillAt>());
        task->Execute();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFSIGNALED confirms the child died from the signal rather than reaching _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(AllFiles(Out()), std::vector<std::string>{});
}

TEST_F(ImgTasks, HandlesNamesWithSpacesAndChinese) {
    // A space, brackets and a printf-style "%d" must all pass through to the output name
    // unchanged.
    test::DrawPhoto(Src("照片 [1] 50%d.png"), 30, 20);
    const auto result = RunOne(IntoOut(), Src("照片 [1] 50%d.png"));
    ASSERT_EQ(result->status, kConvertSucceeded) << result->errorText;
    EXPECT_EQ(fs::path(result->targetPath).filename().string(), "照片 [1] 50%d.jpg");
    EXPECT_EQ(Inspect(result->targetPath).width, 30u);
}

TEST_F(ImgTasks, CancellingAQueuedTaskReportsAtOnceAndWritesNothing) {
    // Holds the pool's only worker until `open` is set, so the conversion queued after it cannot
    // start.
    struct Blocker : ITask {
        std::mutex m;
        std::condition_variable cv;
        bool started = false, open = false;
        void Execute() override {
            std::unique_lock<std::mutex> lock(m);
            started = true;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
        }
        void OnCancel() override {}
    };
    test::DrawPhoto(Src("a.png"), 40, 30);
    auto blocker = std::make_shared<Blocker>();
    CTaskPool pool(1);
    pool.AddTask("busy", blocker);
    {
        std::unique_lock<std::mutex> lock(blocker->m);
        // Waits until the worker is inside Blocker::Execute before the conversion is queued.
        blocker->cv.wait(lock, [&] { return blocker->started; });
    }
    auto progress = std::make_shared<std::atomic<int>>(0);
    pool.AddTask("convert|a", std::make_shared<CConvertTask>(results, IntoOut(), Src("a.png"), progress));
    EXPECT_TRUE(pool.CancelByKey("convert|a"));
    ASSERT_EQ(results->Count(), 1u);  // delivered before CancelByKey returned
    const auto result = results->Next();
    EXPECT_EQ(result->cancelled, 1);
    EXPECT_NE(result->status, kConvertSucceeded);
    EXPECT_EQ(result->sourcePath, Src("a.png"));
    // A task cancelled in the queue still sets its progress cell to 100.
    EXPECT_EQ(progress->load(), 100);
    {
        std::lock_guard<std::mutex> lock(blocker->m);
        blocker->open = true;
        blocker->cv.notify_all();
    }
    // Releases the blocker first so CancelAll does not wait on it; `out` was never created.
    pool.CancelAll(true);
    EXPECT_FALSE(fs::exists(Out()));
}

// Cancels its own job through the pool at the first report of a stage, as the stop button would.
class CancelAt : public IMonitorProgress {
public:
    // Holds a reference to the pool, so it must not outlive it; it cancels once, at the first
    // matching report.
    CancelAt(CTaskPool& pool, std::string key, std::string tag) : pool_(pool), key_(std::move(key)), tag_(std::move(tag)) {}
    bool Progress(const char* tag, std::int64_t, std::int64_t) override {
        if (!fired_ && std::string(tag).rfind(tag_, 0) == 0) {
            fired_ = true;
            pool_.CancelByKey(key_);
        }
        return true;
    }
    // Returns false; cancelling goes through the pool, not through this monitor.
    bool IsCancelled() const override { return false; }

private:
    CTaskPool& pool_;
    std::string key_;
    std::string tag_;
    bool fired_ = false;
};

TEST_F(ImgTasks, CancellingARunningTaskStopsItAndRemovesItsOutput) {
    test::DrawPhoto(Src("a.png"), 400, 300);
    test::DrawPhoto(Src("a.jpg"), 400, 300);
    struct Case {
        const char* source;
        const char* stage;
        int scale;  // a JPEG kept at its size is re-encoded directly
    };
    // PNG at 50 percent passes through load, resize and save; JPEG at 100 percent is re-encoded
    // directly and reports only load and save, so no resize case is given for it.
    const Case cases[] = {{"a.png", "Load/", 50}, {"a.png", "Resiz", 50}, {"a.png", "Save/", 50},
                          {"a.jpg", "Load/", 100}, {"a.jpg", "Save/", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.stage);
        const char* stage = c.stage;
        CTaskPool pool(1);
        CiConvertArgs args = IntoOut();
        args.scalePercent = c.scale;
        auto task = std::make_shared<CConvertTask>(results, args, Src(c.source), nullptr);
        // The key matches the one passed to AddTask below.
        task->AddMonitor(100, std::make_shared<CancelAt>(pool, "convert|a", stage));
        pool.AddTask("convert|a", task);
        const auto result = results->Next();
        EXPECT_EQ(result->cancelled, 1);
        EXPECT_NE(result->status, kConvertSucceeded);
        EXPECT_EQ(AllFiles(Out()), std::vector<std::string>{});
    }
}

TEST_F(ImgTasks, FailuresReportTheReasonAndLeaveNoFile) {
    test::DrawPhoto(Src("full.jpg"), 200, 150);
    test::Truncate(Src("full.jpg"), Src("cut.jpg"), 50);
    struct Case {
        const char* name;
        std::string source;
        std::string format;
        std::int64_t target;
        const char* text;
    };
    // The three refused writers are recognised by their format name in the error text; the
    // unreachable case asks for 100 bytes.
    const Case cases[] = {{"truncated", Src("cut.jpg"), "JPG", 0, "图片已损坏或不完整"},
                          {"missing", Src("gone.jpg"), "JPG", 0, "无法打开图片文件"},
                          {"mat writer", Src("full.jpg"), "MAT", 0, "MAT"},
                          {"svg writer", Src("full.jpg"), "SVG", 0, "SVG"},
                          {"flif writer", Src("full.jpg"), "FLIF", 0, "FLIF"},
                          {"unreachable", Src("full.jpg"), "JPG", 100, "无法压缩到指定大小"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiConvertArgs args = IntoOut();
        // Only formatName is set; formatId keeps its default.
        args.formatName = c.format;
        args.targetBytes = c.target;
        const auto result = RunOne(args, c.source);
        EXPECT_EQ(result->status, kConvertFailed);
        EXPECT_EQ(result->cancelled, 0);
        EXPECT_NE(result->errorText.find(c.text), std::string::npos) << result->errorText;
        EXPECT_EQ(AllFiles(Out()), std::vector<std::string>{});
    }
    CImgTaskResult empty;
    // Running on a default result, with no source path, marks it failed.
    CImgConvertTask(nullptr, IntoOut(), nullptr).Run(empty);
    EXPECT_EQ(empty.status, kConvertFailed);
}

} // namespace
} // namespace pictavo
