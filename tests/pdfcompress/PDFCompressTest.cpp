// The compressor on real Ghostscript: strengths, outcomes, names and cancel.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/CPDFCompress.h"
#include "pdfcompress/CompressStrength.h"
#include "pdfcompress/HostilePdf.h"
#include "pdfcompress/PopplerPageCount.h"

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
};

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
    gs.Compress(source.string(), output.string(), params.preset, params.resolution, params.downsample);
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

class PDFCompressTest : public TempDirTest {};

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
// itself ends with success and a blank page for several of them.
TEST_F(PDFCompressTest, UnreadableSourcesFailAndLeaveNothing)
{
    writePdf(tmp / "in" / "damaged.pdf", damagedPdf());
    writePdf(tmp / "in" / "plain.pdf", makePdf(2));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "in" / "plain.pdf", tmp / "in" / "locked.pdf"));
    writeFile("in/text.pdf", "no PDF here\n");
    writePdf(tmp / "in" / "repeated.pdf", repeatedBranchPdf(21)); // four million pages
    fs::create_directory(tmp / "in" / "folder.pdf");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"damaged.pdf", kTextGsFailed}, {"locked.pdf", kTextGsFailed},      {"text.pdf", kTextGsFailed},
        {"repeated.pdf", kTextGsFailed}, {"missing.pdf", kTextInputError}, {"folder.pdf", kTextInputError},
    };
    fs::create_directory(tmp / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDFCompress gs;
        Outcome out = compress(gs, tmp / "in" / c.name, tmp / "out" / c.name);
        EXPECT_TRUE(out.reported);
        EXPECT_EQ(out.message, c.message);
        EXPECT_NE(out.code, 0);
        if (std::string(c.message) == kTextInputError) {
            EXPECT_EQ(out.code, kCodeInputError);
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

// Only a free name or our own empty reservation is written; any other file stays as it is.
TEST_F(PDFCompressTest, NeverWritesOverAFile)
{
    writePdf(tmp / "src.pdf", makePdf(1));
    writeFile("taken.pdf", "somebody's data");
    fs::create_symlink(tmp / "taken.pdf", tmp / "link.pdf");
    for (const char* name : {"taken.pdf", "link.pdf"}) {
        SCOPED_TRACE(name);
        CPDFCompress gs;
        Outcome out = compress(gs, tmp / "src.pdf", tmp / name);
        EXPECT_EQ(out.code, kCodeOutputPathError);
        EXPECT_EQ(out.message, kTextOutputPathError);
    }
    EXPECT_EQ(readFile(tmp / "taken.pdf"), "somebody's data");
    EXPECT_TRUE(fs::is_symlink(tmp / "link.pdf"));

    writeFile("reserved.pdf", "");
    CPDFCompress gs;
    EXPECT_EQ(compress(gs, tmp / "src.pdf", tmp / "reserved.pdf").message, kTextGsSucceeded);
    EXPECT_EQ(PopplerPageCount((tmp / "reserved.pdf").string()), 1);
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
            EXPECT_EQ(compress(gs, source, output).message, kTextGsSucceeded);
            EXPECT_EQ(PopplerPageCount(output.string()), 2);
            EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{name});
            fs::remove_all(tmp / "out");
        }
    }
    EXPECT_EQ(readFile(victim), "keep me");
}

// A cancel from another thread while the first page is written stops the run after that
// page, and the partial output is removed.
TEST_F(PDFCompressTest, CancelStopsAfterThePageInProgress)
{
    writePdf(tmp / "many.pdf", picturePdf(8));
    CPDFCompress gs;
    std::promise<void> firstPage, cancelSent;
    std::shared_future<void> cancelDone = cancelSent.get_future().share();
    Outcome out;
    gs.onProgress = [&](double, int page, int) {
        out.pages.push_back(page);
        if (page == 1) {
            firstPage.set_value();
            cancelDone.wait(); // page 1 goes on only once the cancel is in
        }
    };
    gs.onFinished = gs.onError = [&](int code, const std::string& message, const std::string&) {
        out.code = code;
        out.message = message;
    };
    std::thread worker([&] { gs.Compress((tmp / "many.pdf").string(), (tmp / "out.pdf").string(), 1, 72, false); });
    firstPage.get_future().wait();
    gs.Cancel();
    cancelSent.set_value();
    worker.join();
    EXPECT_EQ(out.code, kCodeCancelled);
    EXPECT_EQ(out.message, kTextUserQuit);
    EXPECT_EQ(out.pages, std::vector<int>{1});
    EXPECT_EQ(listFiles(tmp.path()), std::vector<std::string>{"many.pdf"});
}

TEST_F(PDFCompressTest, ACancelBeforeTheRunIsKept)
{
    writePdf(tmp / "src.pdf", makePdf(2));
    CPDFCompress gs;
    gs.Cancel();
    Outcome out = compress(gs, tmp / "src.pdf", tmp / "out.pdf");
    EXPECT_EQ(out.message, kTextUserQuit);
    EXPECT_TRUE(out.pages.empty());
    EXPECT_FALSE(fs::exists(tmp / "out.pdf"));
}

} // namespace
} // namespace pictavo::test
