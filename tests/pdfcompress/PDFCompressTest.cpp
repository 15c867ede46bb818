// The compressor on real Ghostscript: strengths, outcomes, names, cancel and the bounds.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/CPDFCompress.h"
#include "pdfcompress/CompressStrength.h"
#include "pdfcompress/GhostscriptChildren.h"
#include "pdfcompress/HostilePdf.h"
#include "pdfcompress/PopplerPageCount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

constexpr int kImageSide = 1200; // pixels of each page's picture: about 100 dpi on A4

struct Outcome {
    bool reported = false; // onError or onFinished came
    int code = 0;
    std::string message;
    std::string detail;
    std::vector<double> percents;
    std::vector<int> pages;
    bool committed = false; // a successful result got the name `output`
};

// Compresses into a nameless file in the output's folder and, on success, names it `output`.
Outcome compress(CPDFCompress& gs, const fs::path& source, const fs::path& output,
                 const CompressParams& params = {1, 72, false})
{
    Outcome out;
    gs.onProgress = [&](double percent, int page, int total) {
        out.percents.push_back(percent);
        out.pages.push_back(page);
    };
    gs.onError = gs.onFinished = [&](int code, const std::string& message, const std::string& detail) {
        out.reported = true;
        out.code = code;
        out.message = message;
        out.detail = detail;
    };
    CAtomicOutput file;
    EXPECT_TRUE(file.Open(output.parent_path().string()));
    gs.Compress(source.string(), file, params.preset, params.resolution, params.downsample);
    if (out.message == kTextGsSucceeded)
        out.committed = file.CommitAs(output.string());
    return out;
}

std::string picturePdf(int pages)
{
    return makePdf(std::vector<PdfPage>(static_cast<size_t>(pages), PdfPage{595, 842, kImageSide}));
}

// Width in pixels of the first picture of a PDF, as pdfimages lists it; -1 when none.
int firstImageWidth(const fs::path& pdf)
{
    std::string cmd = "pdfimages -list '" + pdf.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return -1;
    char line[512];
    int width = -1;
    int row = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (++row == 3) {
            int page = 0, num = 0;
            char type[32];
            std::sscanf(line, "%d %d %31s %d", &page, &num, type, &width);
        }
    ::pclose(pipe);
    return width;
}

// Every run leaves no Ghostscript process, no zombie and no temporary folder behind.
class PDFCompressTest : public TempDirTest {
protected:
    void TearDown() override
    {
        EXPECT_EQ(childProcesses(), std::vector<int>{});
        EXPECT_EQ(gsTempFolders(), std::vector<std::string>{});
        TempDirTest::TearDown();
    }
};

struct StrengthCase {
    const char* name;
    int model, level, ratio;
    int resolution;
    bool downsample;
};

class StrengthTest : public TempDirTest, public ::testing::WithParamInterface<StrengthCase> {};

// Each strength reaches Ghostscript: the downsampling ones shrink the pictures to their
// resolution, the others keep the pixels and only re-encode them.
TEST_P(StrengthTest, RewritesEveryPageSmaller)
{
    const StrengthCase& c = GetParam();
    CompressParams params = ParamsForStrength(c.model, c.level, c.ratio);
    EXPECT_EQ(params.preset, c.model <= 1 ? 1 : 0);
    EXPECT_EQ(params.resolution, c.resolution);
    EXPECT_EQ(params.downsample, c.downsample);

    fs::path source = tmp / "photos.pdf";
    writePdf(source, picturePdf(1));
    CPDFCompress gs;
    Outcome out = compress(gs, source, tmp / "out.pdf", params);
    ASSERT_EQ(out.message, kTextGsSucceeded);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(PopplerPageCount((tmp / "out.pdf").string()), 1);
    EXPECT_LT(fs::file_size(tmp / "out.pdf"), fs::file_size(source));
    int width = firstImageWidth(tmp / "out.pdf");
    if (c.downsample)
        EXPECT_NEAR(width, 842.0 / 72 * c.resolution, 3); // the picture's height spans the page
    else
        EXPECT_EQ(width, kImageSide);
}

INSTANTIATE_TEST_SUITE_P(Strengths, StrengthTest,
                         ::testing::Values(StrengthCase{"High", 0, 0, 0, 40, true},
                                           StrengthCase{"Medium", 0, 1, 0, 72, false},
                                           StrengthCase{"Low", 0, 2, 0, 150, false},
                                           StrengthCase{"Ratio10", 1, 0, 10, 150, false},
                                           StrengthCase{"Ratio50", 1, 0, 50, 72, false},
                                           StrengthCase{"Ratio55", 1, 0, 55, 72, false},
                                           StrengthCase{"Ratio90", 1, 0, 90, 40, true},
                                           StrengthCase{"Ratio100", 1, 0, 100, 30, true},
                                           StrengthCase{"OtherMode", 3, 0, 0, 72, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PDFCompressTest, ProgressFollowsThePages)
{
    writePdf(tmp / "three.pdf", makePdf(3));
    CPDFCompress gs;
    Outcome out = compress(gs, tmp / "three.pdf", tmp / "out.pdf");
    ASSERT_EQ(out.message, kTextGsSucceeded);
    EXPECT_EQ(gs.totalPages, 3);
    EXPECT_EQ(out.pages, (std::vector<int>{1, 2, 3, 3}));
    ASSERT_EQ(out.percents.size(), 4u);
    const double expected[] = {33.3, 66.7, 100, 100};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(out.percents[i], expected[i], 0.05);
}

// A PDF Ghostscript cannot really read fails and leaves nothing, although Ghostscript
// itself ends with success and a blank page for several of them. An error Ghostscript names
// gives the file its code and follows the reason.
TEST_F(PDFCompressTest, UnreadableSourcesFailAndLeaveNothing)
{
    writePdf(tmp / "in" / "damaged.pdf", damagedPdf());
    writePdf(tmp / "in" / "plain.pdf", makePdf(2));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "in" / "plain.pdf", tmp / "in" / "locked.pdf"));
    writeFile("in/text.pdf", "no PDF here\n");
    writePdf(tmp / "in" / "repeated.pdf", repeatedBranchPdf(21)); // four million pages
    fs::create_directory(tmp / "in" / "folder.pdf");
    const std::string undefined = std::string(kTextGsFailed) + "：Ghostscript: Error: /undefined in no";
    struct Case {
        const char* name;
        std::string message;
        int code; // 0: any failure
    } cases[] = {
        {"damaged.pdf", kTextGsFailed, 0},
        {"locked.pdf", kTextGsFailed, 0},
        {"text.pdf", undefined, -21}, // read as PostScript: /undefined is error -21
        {"repeated.pdf", kTextGsFailed, 0},
        {"missing.pdf", kTextInputError, kCodeInputError},
        {"folder.pdf", kTextInputError, kCodeInputError},
    };
    fs::create_directory(tmp / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDFCompress gs;
        Outcome out = compress(gs, tmp / "in" / c.name, tmp / "out" / c.name);
        EXPECT_TRUE(out.reported);
        EXPECT_EQ(out.message, c.message);
        EXPECT_NE(out.code, 0);
        if (c.code != 0) {
            EXPECT_EQ(out.code, c.code);
        }
        EXPECT_EQ(out.detail, (tmp / "in" / c.name).string());
        EXPECT_TRUE(out.pages.empty() || out.pages.back() < 100);
    }
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});
}

TEST_F(PDFCompressTest, ATreeClaimingBillionsIsRepairedFromItsRealPages)
{
    writePdf(tmp / "claims.pdf", pdfClaimingPages("3000000000"));
    CPDFCompress gs;
    Outcome out = compress(gs, tmp / "claims.pdf", tmp / "out.pdf");
    EXPECT_EQ(out.message, kTextGsSucceeded);
    EXPECT_EQ(PopplerPageCount((tmp / "out.pdf").string()), 3);
}

// Ghostscript writes only into the nameless file: until it is named, nothing appears in the
// folder, and naming it never replaces a file or follows a link.
TEST_F(PDFCompressTest, TheResultHasNoNameUntilItIsCommitted)
{
    writePdf(tmp / "src.pdf", makePdf(1));
    writeFile("out/taken.pdf", "somebody's data");
    fs::create_symlink(tmp / "out" / "taken.pdf", tmp / "out" / "link.pdf");
    for (const char* name : {"taken.pdf", "link.pdf"}) {
        SCOPED_TRACE(name);
        CPDFCompress gs;
        Outcome out = compress(gs, tmp / "src.pdf", tmp / "out" / name);
        EXPECT_EQ(out.message, kTextGsSucceeded);
        EXPECT_FALSE(out.committed);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"link.pdf", "taken.pdf"}));
    }
    EXPECT_EQ(readFile(tmp / "out" / "taken.pdf"), "somebody's data");
    EXPECT_TRUE(fs::is_symlink(tmp / "out" / "link.pdf"));
}

// Names are data: Ghostscript's '%' formats, wildcards, quotes, PostScript delimiters and
// bytes that are not UTF-8 neither change which file is read nor where the result goes.
TEST_F(PDFCompressTest, OddNamesAreReadAndWrittenExactly)
{
    writeFile("victim", "keep me");
    const fs::path victim = tmp / "victim";
    const char* names[] = {"page %d %s %%.pdf", "star * ?.pdf", "quote \" ' \\ (.pdf", "-sDEVICE=x.pdf", "中文.pdf",
                           "not utf-8 \xff\xfe.pdf"};
    fs::path hostile = tmp / "in" / "q) (" / victim.parent_path().relative_path() / "victim) deletefile (.pdf";
    writePdf(hostile, makePdf(2));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        writePdf(tmp / "in" / name, makePdf(2));
        for (const fs::path& source : {tmp / "in" / name, hostile}) {
            fs::create_directories(tmp / "out");
            fs::path output = tmp / "out" / name;
            CPDFCompress gs;
            EXPECT_TRUE(compress(gs, source, output).committed);
            EXPECT_EQ(PopplerPageCount(output.string()), 2);
            EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{name});
            fs::remove_all(tmp / "out");
        }
    }
    EXPECT_EQ(readFile(victim), "keep me");
}

// One page that keeps Ghostscript busy for many seconds.
const std::string& slowPdf()
{
    static const std::string pdf = slowPagePdf(3'000'000);
    return pdf;
}

using Clock = std::chrono::steady_clock;

// A cancel from another thread ends the run at once, whenever it comes: while Ghostscript
// starts, or inside a page that would take it many seconds. Nothing is left behind.
TEST_F(PDFCompressTest, CancelEndsTheRunAtAnyMoment)
{
    writePdf(tmp / "slow.pdf", slowPdf());
    fs::create_directory(tmp / "out");
    struct Case {
        const char* name;
        bool waitForPage; // else right after the run has started
    } cases[] = {{"WhileStarting", false}, {"InsideThePage", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDFCompress gs;
        std::promise<void> started;
        Outcome out;
        gs.onProgress = [&](double, int page, int) {
            if (out.pages.empty() && c.waitForPage)
                started.set_value();
            out.pages.push_back(page);
        };
        gs.onFinished = gs.onError = [&](int code, const std::string& message, const std::string&) {
            out.code = code;
            out.message = message;
        };
        CAtomicOutput file;
        ASSERT_TRUE(file.Open((tmp / "out").string()));
        Clock::time_point ended;
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            gs.Compress((tmp / "slow.pdf").string(), file, 1, 72, false);
            ended = Clock::now();
            returned = true;
        });
        if (c.waitForPage) {
            started.get_future().wait();
        } else {
            // Ghostscript has been started: its process is there.
            while (childProcesses().empty() && !returned)
                std::this_thread::yield();
        }
        const Clock::time_point cancelled = Clock::now();
        gs.Cancel();
        worker.join();
        EXPECT_LT(ended - cancelled, std::chrono::seconds(1));
        EXPECT_EQ(out.code, kCodeCancelled);
        EXPECT_EQ(out.message, kTextUserQuit);
        EXPECT_LE(out.pages.size(), 1u);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});
        EXPECT_EQ(childProcesses(), std::vector<int>{});
    }
}

// A run that starts no new page within the bound is killed and fails; a file whose pages
// come in time compresses under the same bound.
TEST_F(PDFCompressTest, ARunWithoutProgressFails)
{
    writePdf(tmp / "slow.pdf", slowPdf());
    writePdf(tmp / "quick.pdf", makePdf(3));
    fs::create_directory(tmp / "out");
    CPDFCompress gs;
    gs.bounds.noProgress = std::chrono::seconds(1);
    Outcome out = compress(gs, tmp / "slow.pdf", tmp / "out" / "slow.pdf");
    EXPECT_EQ(out.message, kTextGsFailed);
    EXPECT_EQ(out.code, kGsTimedOut);
    EXPECT_EQ(out.pages, std::vector<int>{1});
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});

    out = compress(gs, tmp / "quick.pdf", tmp / "out" / "quick.pdf");
    EXPECT_TRUE(out.committed);
    EXPECT_EQ(PopplerPageCount((tmp / "out" / "quick.pdf").string()), 3);
}

// The child runs within its memory limit: a limit too small for the work fails the file.
TEST_F(PDFCompressTest, AMemoryLimitTooSmallFailsTheFile)
{
    writePdf(tmp / "photos.pdf", picturePdf(2));
    fs::create_directory(tmp / "out");
    CPDFCompress gs;
    gs.bounds.limits.memoryBytes = 32 << 20;
    Outcome out = compress(gs, tmp / "photos.pdf", tmp / "out" / "photos.pdf");
    EXPECT_EQ(out.message, kTextGsFailed);
    EXPECT_NE(out.code, 0);
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});
}

TEST_F(PDFCompressTest, ACancelBeforeTheRunIsKept)
{
    writePdf(tmp / "src.pdf", makePdf(2));
    CPDFCompress gs;
    gs.Cancel();
    Outcome out = compress(gs, tmp / "src.pdf", tmp / "out.pdf");
    EXPECT_EQ(out.message, kTextUserQuit);
    EXPECT_TRUE(out.pages.empty());
    EXPECT_EQ(listFiles(tmp.path()), std::vector<std::string>{"src.pdf"});
}

} // namespace
} // namespace pictavo::test
