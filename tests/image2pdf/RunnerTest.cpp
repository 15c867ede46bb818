// The script runner against the real script and the real imaging engine; stand-in scripts only
// where the real one cannot be made to misbehave.
#include "Image2PdfTestSupport.h"

#include "common/TestDirs.h"
#include "framework/Naming.h"
#include "image2pdf/CImg2PdfScript.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <tuple>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Sets an environment variable for the scope (the child inherits it).
class ScopedEnvVar {
public:
    // Keeps the old value, if any, before overwriting it, so the destructor can put it back.
    // `name` is stored as a pointer, not copied, so it must outlive the object; the callers here
    // pass string literals.
    ScopedEnvVar(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        // `had_` is tracked apart from `old_` because an empty `old_` cannot tell "set to empty"
        // from "not set".
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the variable, or removes it if it did not exist before, so later tests and children
    // see the original environment.
    ~ScopedEnvVar()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Everything the callbacks report during one Run: the result, each progress report as (percent,
// picture index, path) in arrival order, and each (code, message) error.
struct Outcome {
    bool ok = false;
    std::vector<std::tuple<double, int, std::string>> progress;
    std::vector<std::pair<int, std::string>> errors;

    // The paths reported with `percent`, by picture index.
    std::map<int, std::string> At(double percent) const
    {
        std::map<int, std::string> paths;
        // A later report for the same index overwrites an earlier one, so the map holds the last
        // path reported at that step. Percent is compared exactly, so callers must pass the very
        // constant the runner reports.
        for (const auto& [p, index, path] : progress) {
            if (p == percent)
                paths[index] = path;
        }
        return paths;
    }
    bool HasError(int code, const std::string& text) const
    {
        // Both the code and the message must match; the third argument of onError is not recorded.
        return std::find(errors.begin(), errors.end(), std::make_pair(code, text)) != errors.end();
    }
};

class RunnerTest : public TempDirTest {
protected:
    std::string Picture(const std::string& name, PictureKind kind, int width, int height, int quality = 95)
    {
        const fs::path path = tmp / "pictures" / (name + "." + FileExtension(kind));
        // `quality` is passed on to DrawPicture; the compression test raises it to 100.
        DrawPicture(path, kind, width, height, quality);
        return path.string();
    }

    Img2PdfRequest Request(std::vector<std::string> pictures, const std::string& outputName = "result")
    {
        Img2PdfRequest request;
        request.pictures = std::move(pictures);
        request.outputFolder = (tmp / "out").string() + "/";
        // The folder must exist before MakeUniqueFile reserves the output name in it. That
        // reservation is an empty file, which the link test replaces and others check stays zero
        // bytes long.
        fs::create_directories(request.outputFolder);
        request.outputFile = MakeUniqueFile(request.outputFolder, outputName, "pdf");
        return request;
    }

    Outcome Run(CImg2PdfScript& runner, const Img2PdfRequest& request, double cancelAt = -1)
    {
        Outcome outcome;
        // When the reported percent equals `cancelAt`, Cancel is called from inside the callback,
        // so the runner is stopped in the middle of Run at exactly that step.
        runner.onProgress = [&](double percent, int index, const std::string& path) {
            outcome.progress.emplace_back(percent, index, path);
            if (percent == cancelAt)
                runner.Cancel();
        };
        runner.onError = [&](int code, const std::string& message, const std::string&) {
            outcome.errors.emplace_back(code, message);
        };
        outcome.ok = runner.Run(request);
        return outcome;
    }

    Outcome Run(const Img2PdfRequest& request)
    {
        // Runs the real script from RealScriptDir with the system python3.
        CImg2PdfScript runner({"/usr/bin/python3", RealScriptDir()});
        return Run(runner, request);
    }

    // Whatever TempLeftovers finds under dataDir after a run counts as left behind; every run,
    // whether it succeeds or fails, must leave nothing.
    void ExpectNothingTemporary() { EXPECT_EQ(TempLeftovers(dataDir()), std::vector<std::string>{}); }
};

TEST_F(RunnerTest, EveryPictureTypeBecomesOnePageInListOrderAtItsOwnResolution)
{
    struct Case {
        PictureKind kind;
        int width, height;
        double dpi; // GIF states none: the script's default
    };
    const Case cases[] = {
        {PictureKind::Jpeg, 120, 60, 72},  {PictureKind::Png, 60, 120, 72}, {PictureKind::PngAlpha, 90, 30, 72},
        {PictureKind::Bmp, 40, 100, 72},   {PictureKind::Gif, 100, 40, 96}, {PictureKind::Tiff, 30, 90, 72},
    };
    std::vector<std::string> pictures;
    std::vector<std::string> before;
    // Page size in points is pixels * 72 / dpi. For example, the 120 px wide JPEG at 72 dpi gives
    // 120, while the 100 px wide GIF, taking the default 96 dpi, gives 75.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        pictures.push_back(Picture("p" + std::to_string(i), cases[i].kind, cases[i].width, cases[i].height));
        // The source bytes are kept so that the test can check afterwards that the run left each
        // picture unchanged.
        before.push_back(readFile(pictures.back()));
    }
    const Img2PdfRequest request = Request(pictures);

    const Outcome outcome = Run(request);

    // On failure, the first error message is printed to show why.
    ASSERT_TRUE(outcome.ok) << (outcome.errors.empty() ? "" : outcome.errors.front().second);
    const PdfFacts pdf = InspectPdf(request.outputFile);
    EXPECT_TRUE(pdf.checked);
    ASSERT_EQ(pdf.pages, static_cast<int>(std::size(cases)));
    ASSERT_EQ(pdf.pageSizes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pdf.pageSizes[i].first, cases[i].width * 72.0 / cases[i].dpi, 0.5);
        EXPECT_NEAR(pdf.pageSizes[i].second, cases[i].height * 72.0 / cases[i].dpi, 0.5);
        EXPECT_EQ(readFile(pictures[i]), before[i]);
    }
    // The maps are keyed by index, so these counts show that each picture was reported at both
    // steps.
    EXPECT_EQ(outcome.At(kProgressWritten).size(), std::size(cases));
    EXPECT_EQ(outcome.At(kProgressListed).size(), std::size(cases));
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, APictureThatNeedsNoWorkIsHandedOverAsItIs)
{
    const std::string jpeg = Picture("photo", PictureKind::Jpeg, 200, 150);
    const Img2PdfRequest request = Request({jpeg});

    const Outcome outcome = Run(request);

    ASSERT_TRUE(outcome.ok);
    // The script was given the source itself, and its bytes stand in the PDF unchanged.
    EXPECT_EQ(outcome.At(kProgressListed).at(0), jpeg);
    // Finding the whole source file inside the PDF shows the JPEG was embedded byte for byte, not
    // decoded and re-encoded.
    EXPECT_NE(readFile(request.outputFile).find(readFile(jpeg)), std::string::npos);
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, APictureThatDoesNotDecodeCompletelyFailsTheJob)
{
    const std::string good = Picture("good", PictureKind::Jpeg, 200, 150);
    const std::string cut = Picture("cut", PictureKind::Jpeg, 200, 150);
    // Cut to half its size, so the header still reads but decoding cannot complete.
    CutFile(cut, fs::file_size(cut) / 2);
    const Img2PdfRequest request = Request({good, cut});

    const Outcome outcome = Run(request);

    EXPECT_FALSE(outcome.ok);
    // Exit code 3 from the script, the same code a refused format gives in the test on accepted
    // formats.
    EXPECT_TRUE(outcome.HasError(3, kTextScriptFailed));
    // No readable PDF may remain after the failure.
    EXPECT_FALSE(InspectPdf(request.outputFile).checked);
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, CompressionHandsOverTheSourceWhenItsCopyWouldNotBeSmaller)
{
    struct Case {
        PictureKind kind;
        bool sourceListed; // else a smaller copy
    };
    // At quality 100, a JPEG has a smaller copy, so the copy is listed. A BMP's copy is not
    // smaller, so the source itself is listed.
    for (const Case c : {Case{PictureKind::Jpeg, false}, Case{PictureKind::Bmp, true}}) {
        const std::string picture = Picture("big", c.kind, 400, 300, 100);
        SCOPED_TRACE(picture);
        // The output is named after the extension, so each pass of the loop reserves its own file.
        Img2PdfRequest request = Request({picture}, FileExtension(c.kind));
        request.compress = 1;

        const Outcome outcome = Run(request);

        ASSERT_TRUE(outcome.ok);
        const std::string listed = outcome.At(kProgressListed).at(0);
        EXPECT_EQ(listed == picture, c.sourceListed) << listed;
        if (!c.sourceListed) {
            // When the copy is used, even the whole PDF ends up smaller than the source picture.
            EXPECT_LT(fs::file_size(request.outputFile), fs::file_size(picture));
        }
        const PdfFacts facts = InspectPdf(request.outputFile);
        EXPECT_TRUE(facts.checked);
        // Compression must keep the pixel size of 400 x 300.
        EXPECT_EQ(facts.imageSizes, (std::vector<std::pair<int, int>>{{400, 300}}));
        ExpectNothingTemporary();
    }
}

TEST_F(RunnerTest, UniformWidthScalesEveryPictureToTheWidestInItsOwnFormat)
{
    const std::vector<std::string> pictures = {
        Picture("a", PictureKind::Jpeg, 100, 50), Picture("b", PictureKind::Png, 300, 120),
        Picture("c", PictureKind::Gif, 150, 101), Picture("d", PictureKind::Tiff, 200, 200)};
    Img2PdfRequest request = Request(pictures);
    request.uniformWidth = 1;

    const Outcome outcome = Run(request);

    ASSERT_TRUE(outcome.ok) << (outcome.errors.empty() ? "" : outcome.errors.front().second);
    const PdfFacts pdf = InspectPdf(request.outputFile);
    EXPECT_TRUE(pdf.checked);
    // The widest picture is 300 px, and each picture is scaled to that width keeping its
    // proportions: 100x50 becomes 300x150, 150x101 becomes 300x202, and 200x200 becomes 300x300.
    EXPECT_EQ(pdf.imageSizes, (std::vector<std::pair<int, int>>{{300, 150}, {300, 120}, {300, 202}, {300, 300}}));
    EXPECT_EQ(outcome.At(kProgressAnalysed).size(), pictures.size());
    // The picture already as wide goes as it is; the others as copies in their own format.
    const std::map<int, std::string> listed = outcome.At(kProgressListed);
    // Picture b is already 300 px wide, so the source path itself is listed.
    EXPECT_EQ(listed.at(1), pictures[1]);
    const std::string temp = (dataDir() / "temp").string();
    for (int i : {0, 2, 3}) {
        // `rfind(temp, 0) == 0` tests that the path starts with dataDir()/temp, where the scaled
        // copies are made.
        EXPECT_EQ(listed.at(i).rfind(temp, 0), 0u) << listed.at(i);
        EXPECT_EQ(ExtensionOf(listed.at(i)), ExtensionOf(pictures[static_cast<std::size_t>(i)]));
    }
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, NamesThatCannotBeAListLineTravelAsCopies)
{
    const std::string spaced = Picture("dir with space/图片 一", PictureKind::Png, 80, 40);
    const std::string broken = Picture("line\nbreak", PictureKind::Jpeg, 40, 80);
    const Img2PdfRequest request = Request({spaced, broken}, "out put");

    const Outcome outcome = Run(request);

    ASSERT_TRUE(outcome.ok);
    const std::map<int, std::string> listed = outcome.At(kProgressListed);
    EXPECT_EQ(listed.at(0), spaced);
    EXPECT_EQ(listed.at(1).find('\n'), std::string::npos);
    const PdfFacts pdf = InspectPdf(request.outputFile);
    EXPECT_TRUE(pdf.checked);
    EXPECT_EQ(pdf.imageSizes, (std::vector<std::pair<int, int>>{{80, 40}, {40, 80}}));
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, PicturesThatStateNoResolutionOrDeepGreyKeepTheirLooks)
{
    const fs::path tiff = tmp / "pictures" / "plain.tiff"; // no resolution tags at all
    const fs::path grey = tmp / "pictures" / "grey16.png"; // 16 bits of grey, dark to light
    fs::create_directories(tiff.parent_path());
    int code = -1;
    RunTool({"/usr/bin/convert", "-size", "90x30", "xc:purple", tiff.string()}, code);
    ASSERT_EQ(code, 0);
    RunTool({"/usr/bin/convert", "-size", "16x64", "gradient:black-white", "-depth", "16", "-colorspace", "Gray",
             grey.string()},
            code);
    ASSERT_EQ(code, 0);
    const Img2PdfRequest request = Request({tiff.string(), grey.string()});

    ASSERT_TRUE(Run(request).ok);

    const PdfFacts pdf = InspectPdf(request.outputFile);
    ASSERT_EQ(pdf.pageSizes.size(), 2u);
    // 0.75 is 72 / 96, so 90 px gives 67.5 points and 30 px gives 22.5 points.
    EXPECT_NEAR(pdf.pageSizes[0].first, 90 * 0.75, 0.5); // the default 96 dpi, not 1 dpi
    EXPECT_NEAR(pdf.pageSizes[0].second, 30 * 0.75, 0.5);
    // Extracts the images of page 2 only, as PNG files prefixed tmp/page; the first, and here
    // only, image becomes page-000.png.
    RunTool({"/usr/bin/pdfimages", "-f", "2", "-l", "2", "-png", request.outputFile, (tmp / "page").string()}, code);
    ASSERT_EQ(code, 0);
    const QImage page(QString::fromStdString((tmp / "page-000.png").string()));
    ASSERT_EQ(page.height(), 64);
    // At mid-height, the gradient's grey must come out near the middle of the range, and a pixel
    // near the top must stay dark, as in the 16-bit source.
    EXPECT_NEAR(qGray(page.pixel(8, 32)), 128, 12);
    EXPECT_LT(qGray(page.pixel(8, 4)), 32);
}

// PDF pages are at least 3 units a side: a picture of a few pixels gets a page just that
// large instead of failing the job; the others keep their natural size.
TEST_F(RunnerTest, PicturesOfAFewPixelsGetTheSmallestPage)
{
    const struct {
        const char* size;
        double width;
        double height;
    } cases[] = {{"1x1", 3, 3}, {"2x40", 3, 60}, {"40x2", 60, 3}, {"8x8", 6, 6}};
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        const fs::path path = tmp / "pictures" / (std::string("p") + c.size + ".png");
        fs::create_directories(path.parent_path());
        int code = -1;
        RunTool({"/usr/bin/convert", "-size", c.size, "xc:teal", path.string()}, code);
        ASSERT_EQ(code, 0);
        paths.push_back(path.string());
    }
    const Img2PdfRequest request = Request(paths);

    ASSERT_TRUE(Run(request).ok);

    const PdfFacts pdf = InspectPdf(request.outputFile);
    ASSERT_EQ(pdf.pageSizes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(pdf.pageSizes[i].first, cases[i].width, 0.5) << cases[i].size;
        EXPECT_NEAR(pdf.pageSizes[i].second, cases[i].height, 0.5) << cases[i].size;
    }
}

// What the script must never do, whatever it is handed: open a format the module does not take
// (Pillow would run Ghostscript for an EPS picture), import a module from the user's
// environment, or write through a link at the PDF's name.
TEST_F(RunnerTest, TheScriptOpensOnlyAcceptedFormatsAndFollowsNoLinks)
{
    // Ghostscript and a module named img2pdf that leave a mark when they are run.
    const fs::path marks = tmp / "marks";
    fs::create_directories(marks);
    writeFile("bin/gs", "#!/bin/sh\ntouch '" + (marks / "gs").string() + "'\nexec /usr/bin/gs \"$@\"\n");
    // owner_all includes the execute bit, which the shell script needs in order to run.
    fs::permissions(tmp / "bin/gs", fs::perms::owner_all);
    // A module named img2pdf on PYTHONPATH that creates its mark file as soon as it is imported.
    writeFile("pymodules/img2pdf.py", "open('" + (marks / "module").string() + "', 'w').close()\n");
    const ScopedEnvVar path("PATH", (tmp / "bin").string() + ":" + std::getenv("PATH"));
    const ScopedEnvVar pythonPath("PYTHONPATH", (tmp / "pymodules").string());

    const std::string eps = writeFile("pictures/disguised.png", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                                                "newpath 0 0 moveto 10 10 lineto stroke\nshowpage\n")
                                .string();
    const std::string ppm = writeFile("pictures/disguised.jpg", "P6\n2 2\n255\n" + std::string(12, '\x7f')).string();
    const std::string jpeg = Picture("photo", PictureKind::Jpeg, 60, 40);
    // The link's target, whose content must survive the run.
    const fs::path victim = writeFile("victim.pdf", "not ours to change");

    struct Case {
        const char* name;
        std::vector<std::string> pictures;
        bool linkAtOutput;
        int code; // the script's exit code
    };
    const Case cases[] = {
        {"EPS named .png", {jpeg, eps}, false, 3},
        {"PPM named .jpg", {ppm}, false, 3},
        {"a link at the PDF's name", {jpeg}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Img2PdfRequest request = Request(c.pictures, c.name);
        if (c.linkAtOutput) {
            // The empty reservation is replaced by a link at the same name, pointing to victim.
            fs::remove(request.outputFile);
            fs::create_symlink(victim, request.outputFile);
        }
        const Outcome outcome = Run(request);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.HasError(c.code, kTextScriptFailed));
        // Neither mark may exist: gs never ran, and the module on PYTHONPATH was never imported.
        EXPECT_FALSE(fs::exists(marks / "gs"));
        EXPECT_FALSE(fs::exists(marks / "module"));
        EXPECT_EQ(readFile(victim), "not ours to change");
        if (!c.linkAtOutput) {
            EXPECT_EQ(fs::file_size(request.outputFile), 0u); // the reservation, untouched
        }
        ExpectNothingTemporary();
    }
}

// Each case must end with exactly one error, under kImg2PdfErrorCode, and the source picture must
// still be there.
TEST_F(RunnerTest, FailuresBeforeTheScript)
{
    struct Case {
        const char* name;
        bool blockTempFolder;
        std::vector<std::string> pictures;
        const char* text;
    };
    const std::string jpeg = Picture("a", PictureKind::Jpeg, 30, 20);
    const Case cases[] = {
        {"no pictures", false, {}, kTextPrepareFailed},
        {"vanished picture", false, {jpeg, (tmp / "vanished.jpg").string()}, kTextPrepareFailed},
        {"temporary folder blocked", true, {jpeg}, kTextTempFolderFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockTempFolder) {
            // A regular file now stands where the temp folder belongs, so the folder cannot be
            // made there.
            fs::remove_all(dataDir() / "temp");
            writeFile("data/temp", "a file where the folder belongs");
        }
        // The case name also serves as the output name, so each case gets its own PDF.
        const Outcome outcome = Run(Request(c.pictures, c.name));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.errors, (std::vector<std::pair<int, std::string>>{{kImg2PdfErrorCode, c.text}}));
        EXPECT_EQ(readFile(jpeg).empty(), false);
        if (!c.blockTempFolder) {
            ExpectNothingTemporary();
        }
    }
}

// Stand-in scripts for what the real script never does.
TEST_F(RunnerTest, ScriptFailuresAreReportedWithTheirCodes)
{
    struct Case {
        const char* name;
        std::string body;
        int code;
        const char* text;
    };
    // A script that exits with 2 is reported as 2. One killed by SIGKILL is reported as 128 +
    // SIGKILL. One that exits normally without writing a PDF is reported under kImg2PdfErrorCode.
    const Case cases[] = {
        {"exit2", "import sys\nprint('Current image[1/1]', flush=True)\nsys.exit(2)\n", 2, kTextScriptFailed},
        {"killed", "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n", 128 + SIGKILL, kTextScriptFailed},
        {"nopdf", "print('Current image[1/1]')\n", kImg2PdfErrorCode, kTextScriptFailed},
    };
    const std::string jpeg = Picture("photo", PictureKind::Jpeg, 60, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg2PdfScript runner(StandInScript(tmp / c.name, c.body));
        const Outcome outcome = Run(runner, Request({jpeg}, c.name));
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.HasError(c.code, c.text));
        ExpectNothingTemporary();
    }
    // An interpreter path that does not exist makes starting the process fail, reported as
    // kTextStartFailed.
    CImg2PdfScript missing({(tmp / "no-python").string(), RealScriptDir()});
    const Outcome outcome = Run(missing, Request({jpeg}, "missing"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.HasError(kImg2PdfErrorCode, kTextStartFailed));
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, ProgressNumbersOutsideThePicturesAreIgnored)
{
    // Out of these markers, only 2/2 and 1/2 name one of the two pictures; 0/2, 3/2 and the number
    // too large for an int are dropped. Several markers may share a line with or without spaces.
    // The script writes a minimal PDF to argv[3], so the run succeeds.
    const std::string body = R"(import sys
print('Current image[0/2]')
print('Current image[3/2] Current image[99999999999999999999999/2]')
print('noise Current image[2/2]Current image[1/2]', flush=True)
with open(sys.argv[3], 'wb') as f:
    f.write(b'%PDF-1.4\n%%EOF\n')
)";
    CImg2PdfScript runner(StandInScript(tmp / "progress", body));
    const std::vector<std::string> pictures = {Picture("a", PictureKind::Jpeg, 30, 20),
                                               Picture("b", PictureKind::Jpeg, 20, 30)};
    const Outcome outcome = Run(runner, Request(pictures));

    ASSERT_TRUE(outcome.ok);
    std::vector<int> written;
    for (const auto& [percent, index, path] : outcome.progress) {
        if (percent == kProgressWritten) {
            written.push_back(index);
            // The markers count from 1 and the indices from 0, so 2/2 then 1/2 give 1 then 0, each
            // with its own picture's path.
            EXPECT_EQ(path, pictures[static_cast<std::size_t>(index)]);
        }
    }
    EXPECT_EQ(written, (std::vector<int>{1, 0}));
}

TEST_F(RunnerTest, CancelWhileTheScriptRunsEndsItAndLeavesNothing)
{
    // The script writes its pid beside itself and reports progress, which cancels the run at
    // kProgressWritten; it then sleeps, so only Cancel can end it.
    const std::string body = R"(import os, sys, time
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pid'), 'w') as f:
    f.write(str(os.getpid()))
print('Current image[1/1]', flush=True)
time.sleep(600)
)";
    CImg2PdfScript runner(StandInScript(tmp / "slow", body));
    const Img2PdfRequest request = Request({Picture("a", PictureKind::Jpeg, 30, 20)});

    const Outcome outcome = Run(runner, request, kProgressWritten);

    EXPECT_FALSE(outcome.ok);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors.back(), std::make_pair(kImg2PdfErrorCode, std::string(kTextUserQuit)));
    const pid_t pid = std::stoi(readFile(tmp / "slow" / "pid"));
    // kill with signal 0 failing with ESRCH shows the process no longer exists, not even as an
    // unreaped child.
    EXPECT_EQ(::kill(pid, 0), -1); // ended and reaped
    EXPECT_EQ(errno, ESRCH);
    ExpectNothingTemporary();
}

TEST_F(RunnerTest, CancelBeforeOrDuringThePreparationLeavesNothing)
{
    struct Case {
        const char* name;
        double cancelAt; // progress step that cancels; -1: before the run
    };
    const std::vector<std::string> pictures = {Picture("narrow", PictureKind::Jpeg, 30, 20),
                                               Picture("wide", PictureKind::Png, 60, 20)};
    for (const Case c : {Case{"before", -1}, Case{"analysed", kProgressAnalysed},
                         Case{"prepared", kProgressPrepared}, Case{"listed", kProgressListed}}) {
        SCOPED_TRACE(c.name);
        CImg2PdfScript runner({"/usr/bin/python3", RealScriptDir()});
        // Cancelling before Run must still make the following Run fail.
        if (c.cancelAt < 0)
            runner.Cancel();
        Img2PdfRequest request = Request(pictures, c.name);
        request.uniformWidth = 1;

        const Outcome outcome = Run(runner, request, c.cancelAt);

        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.errors, (std::vector<std::pair<int, std::string>>{{kImg2PdfErrorCode, kTextUserQuit}}));
        EXPECT_TRUE(outcome.At(kProgressWritten).empty());
        ExpectNothingTemporary();
    }
}

TEST(PreparedFormat, FollowsTheExtensionInAnyCase)
{
    // The mapping ignores case. "tif" and "TIFF" differ because the extensions differ, not their
    // case. An unknown extension like "webp", or an empty one, maps to the same id as "jpg".
    const std::pair<const char*, int> cases[] = {{"bmp", 6},  {"PNG", 62}, {"png", 62}, {"tif", 80},  {"TIFF", 81},
                                                 {"gif", 25}, {"jpg", 32}, {"JPEG", 32}, {"webp", 32}, {"", 32}};
    for (const auto& [ext, id] : cases)
        EXPECT_EQ(CImg2PdfScript::PreparedFormatId(ext), id) << ext;
}

// An installed program looks for the script only beside itself, never in the source tree of
// the machine that built it; inside the build tree it uses the source tree's.
TEST(Img2PdfLocationsTest, InstalledProgramNeverFallsBackToTheBuildMachine)
{
    const TempDir dir;
    // For a folder outside the build tree, the script folder is that folder's "pys".
    const Img2PdfLocations installed = FindImg2PdfLocations(dir.path().string());
    EXPECT_EQ(installed.scriptDir, dir.path().string() + "/pys");

    const Img2PdfLocations built = FindImg2PdfLocations(ProgramFolder());
    // Run from the test program's own folder, the lookup must find the script file.
    EXPECT_TRUE(fs::is_regular_file(fs::path(built.scriptDir) / kImg2PdfScriptName)) << built.scriptDir;
}

} // namespace
} // namespace pictavo::test
