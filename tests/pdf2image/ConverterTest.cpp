// The renderer against real poppler on PDFs written by the tests.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdf2image/CPDF2ImageConverter.h"
#include "RenderFixtures.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::listFiles;
using test::makePdf;
using test::PdfPage;
using test::writePdf;

// Holds what the converter's error callback last received; tests reset it with `reported = {}`
// before each case, so `calls` counts only that case.
struct Reported {
    int code = 0;
    std::string message;
    int calls = 0;
};

QImage ReadImage(const std::string& path)
{
    // On a file Qt cannot decode, read() returns a null image, so a later size or pixel check
    // fails instead of the test crashing.
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

// A PNG file up to its end chunk (what a picture cut short lacks).
bool IsWholePng(const std::string& bytes)
{
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    static const std::string end("IEND\xae\x42\x60\x82", 8);
    // More than 16 bytes are required so the eight-byte PNG signature at the head and the
    // eight-byte end chunk at the tail cannot overlap; a file cut short before its end chunk fails
    // the tail comparison.
    return bytes.size() > 16 && bytes.compare(0, 8, signature) == 0 && bytes.compare(bytes.size() - 8, 8, end) == 0;
}

int DpiOf(const QImage& image)
{
    // Qt keeps resolution in dots per metre; multiplying by 0.0254 metres per inch and rounding
    // gives dots per inch, e.g. 1890 × 0.0254 = 48.006, which rounds to 48.
    return static_cast<int>(std::lround(image.dotsPerMeterX() * 0.0254));
}

// A PDF whose page tree claims `claimed` pages but holds `real` ones.
std::string OverclaimingPdf(int real, const std::string& claimed)
{
    // Starts from a well-formed PDF of `real` pages and rewrites the count text of its page tree;
    // `claimed` is a string, so any text can be put in its place.
    std::string pdf = makePdf(real);
    std::string from = "/Count " + std::to_string(real);
    std::string to = "/Count " + claimed;
    pdf.replace(pdf.find(from), from.size(), to);
    // Keep the cross-reference offsets right: pad nothing, shift nothing; poppler repairs
    // the table when the lengths differ, which is fine for this test.
    return pdf;
}

class ConverterTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The trailing slash matters because tests build file paths as `out + name`.
        out = (tmp / "out").string() + "/";
        fs::create_directories(out);
        // The third argument is ignored, and every call is counted, so tests can require exactly
        // one report for a failed file or none for a good one.
        converter.SetErrorCallback([this](int code, const std::string& message, const std::string&) {
            reported.code = code;
            reported.message = message;
            ++reported.calls;
        });
    }

    // Defaults shared by most cases. At 48 dpi a 595 × 842 point page becomes 397 × 561 pixels
    // (595 × 48 / 72 = 396.67 and 842 × 48 / 72 = 561.33, both rounded), which keeps the pictures
    // small.
    CPDF2ImageConvertParam Params(const std::string& pdf, const std::string& ext = "jpg")
    {
        CPDF2ImageConvertParam p;
        p.sourcePath = pdf;
        p.extension = ext;
        p.outputDir = out;
        p.baseName = "doc";
        p.dpi = 48;
        return p;
    }

    std::string Pdf(const std::vector<PdfPage>& pages, const std::string& name = "doc.pdf")
    {
        fs::path path = tmp / name;
        writePdf(path, makePdf(pages));
        return path.string();
    }

    // Builds `pages` default-constructed PdfPage entries and writes them under the default name
    // "doc.pdf".
    std::string Pdf(int pages) { return Pdf(std::vector<PdfPage>(static_cast<size_t>(pages))); }

    // Reduces full paths to file names, so expectations do not depend on where the temp directory
    // is.
    std::vector<std::string> Names(const std::vector<std::string>& paths)
    {
        std::vector<std::string> names;
        for (const std::string& p : paths)
            names.push_back(fs::path(p).filename().string());
        return names;
    }

    std::string out;
    CPDF2ImageConverter converter;
    Reported reported;
};

TEST_F(ConverterTest, SinglePagesFollowTheSelection)
{
    struct Case {
        const char* range;
        const char* ext;
        std::vector<std::string> names;
    };
    // The expectations encode the range rules. Duplicates and order in "3,1-2,2" collapse to pages
    // 1–3. "-1" gives the last page, "0" gives page 1 and "2-99" is cut at the last page. The
    // empty text and "Odd,x" both give every page.
    const Case cases[] = {
        {"1-", "jpg", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
        {"3,1-2,2", "png", {"1.png", "2.png", "3.png"}},
        {"even", "bmp", {"2.bmp", "4.bmp"}},
        {"-1", "png", {"4.png"}},
        {"", "jpg", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}},       // selects nothing: every page
        {"Odd,x", "jpg", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
        {"0", "jpg", {"1.jpg"}},
        {"2-99", "jpg", {"2.jpg", "3.jpg", "4.jpg"}},
    };
    std::string pdf = Pdf(4);
    for (const Case& c : cases) {
        // Each case starts on an empty folder; otherwise a name left by an earlier case would push
        // the new file to a "(1)" name.
        fs::remove_all(out);
        fs::create_directories(out);
        // The lambda is called at once, so each case's parameters are built inline from the shared
        // defaults.
        std::vector<std::string> written = converter.ConvertFile([&] {
            CPDF2ImageConvertParam p = Params(pdf, c.ext);
            p.pageRange = c.range;
            return p;
        }());
        EXPECT_EQ(Names(written), c.names) << c.range;
        // Checking the folder as well as the returned list proves that no file was written beyond
        // those reported.
        EXPECT_EQ(listFiles(out), c.names) << c.range;
        EXPECT_EQ(reported.calls, 0);
    }
}

TEST_F(ConverterTest, PicturesCarrySizeAndResolution)
{
    // At 96 dpi a point is 4/3 pixel: 842 × 4/3 = 1122.67 → 1123, 200 × 4/3 = 266.67 → 267 and 100
    // × 4/3 = 133.33 → 133.
    std::string pdf = Pdf({{595, 842}, {200, 100}});
    for (const char* ext : {"jpg", "png", "bmp"}) {
        fs::remove_all(out);
        fs::create_directories(out);
        CPDF2ImageConvertParam p = Params(pdf, ext);
        p.dpi = 96;
        std::vector<std::string> written = converter.ConvertFile(p);
        ASSERT_EQ(written.size(), 2u) << ext;
        QImage first = ReadImage(written[0]);
        QImage second = ReadImage(written[1]);
        EXPECT_EQ(first.size(), QSize(793, 1123)) << ext;  // 595 × 96 / 72 rounded
        EXPECT_EQ(second.size(), QSize(267, 133)) << ext;
        EXPECT_EQ(DpiOf(first), 96) << ext;
        EXPECT_EQ(DpiOf(second), 96) << ext;
        // The page is white with a coloured band at the lower left.
        EXPECT_EQ(first.pixelColor(700, 100).lightness(), 255) << ext;
    }
}

TEST_F(ConverterTest, ExistingNamesAreNeverOverwritten)
{
    // A file already named "2.jpg" makes page 2 come out as "2(1).jpg", and its unchanged "keep"
    // content proves it was not touched.
    writeFile("out/2.jpg", "keep");
    CPDF2ImageConvertParam p = Params(Pdf(2));
    std::vector<std::string> written = converter.ConvertFile(p);
    EXPECT_EQ(Names(written), (std::vector<std::string>{"1.jpg", "2(1).jpg"}));
    EXPECT_EQ(test::readFile(tmp / "out" / "2.jpg"), "keep");
}

TEST_F(ConverterTest, ZeroPagesGiveNoPicturesAndNoError)
{
    // A PDF with no pages is not an error: nothing is written and the callback is never called.
    std::vector<std::string> written = converter.ConvertFile(Params(Pdf(0)));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(reported.calls, 0);
    EXPECT_TRUE(listFiles(out).empty());
}

TEST_F(ConverterTest, LongPictureStacksPagesScaledToTheWidestPage)
{
    // 48 dpi: 397 × 561, 267 × 133 scaled to 397 wide (trunc(133 × 397 / 267) = 197), 100 × 100
    // scaled to 397 × 397; side by side 561 high: 397, trunc(267 × 561 / 133) = 1126 and 561 wide.
    std::string pdf = Pdf({{595, 842}, {400, 200}, {150, 150}});
    CPDF2ImageConvertParam p = Params(pdf, "png");
    p.longPicture = true;
    std::vector<std::string> written = converter.ConvertFile(p);
    ASSERT_EQ(Names(written), (std::vector<std::string>{"doc.png"}));
    QImage image = ReadImage(written[0]);
    // The heights add down the stack: 561 + 197 + 397 = 1155 rows, and every row is 397 pixels
    // wide.
    EXPECT_EQ(image.size(), QSize(397, 561 + 197 + 397));
    EXPECT_EQ(DpiOf(image), 48);

    p.horizontal = true;
    // The second run writes into the same folder, so "doc.png" from the first run pushes this
    // picture to "doc(1).png".
    written = converter.ConvertFile(p);
    ASSERT_EQ(Names(written), (std::vector<std::string>{"doc(1).png"}));
    image = ReadImage(written[0]);
    EXPECT_EQ(image.size(), QSize(397 + 1126 + 561, 561));
}

TEST_F(ConverterTest, LongPicturesSplitWhereTheFormatStops)
{
    // Pages 9,600 pixels high at 48 dpi: seven of them (67,200) are past JPEG's 65,500.
    std::vector<PdfPage> tall(7, PdfPage{30, 14400});
    // 14,400 points × 48 / 72 = 9600 rows, and 30 points become 20 pixels. Six pages make 57,600
    // rows and fit in one JPEG, so the seventh starts a second picture. Once a result is split,
    // the pictures are numbered "doc1", "doc2" in place of a bare "doc".
    std::string pdf = Pdf(tall);
    CPDF2ImageConvertParam p = Params(pdf, "jpg");
    p.longPicture = true;
    std::vector<std::string> written = converter.ConvertFile(p);
    ASSERT_EQ(Names(written), (std::vector<std::string>{"doc1.jpg", "doc2.jpg"}));
    EXPECT_EQ(ReadImage(written[0]).size(), QSize(20, 6 * 9600));
    EXPECT_EQ(ReadImage(written[1]).size(), QSize(20, 9600));
    EXPECT_EQ(reported.calls, 0);

    std::vector<PdfPage> wide(7, PdfPage{14400, 30});
    // The folder is emptied so the sideways pages, which split the same way across the width, are
    // again named from doc1.
    fs::remove_all(out);
    fs::create_directories(out);
    p = Params(Pdf(wide, "wide.pdf"), "jpg");
    p.longPicture = true;
    p.horizontal = true;
    written = converter.ConvertFile(p);
    ASSERT_EQ(Names(written), (std::vector<std::string>{"doc1.jpg", "doc2.jpg"}));
    EXPECT_EQ(ReadImage(written[0]).size(), QSize(6 * 9600, 20));
    EXPECT_EQ(DpiOf(ReadImage(written[1])), 48);
}

TEST_F(ConverterTest, APageTooLargeForTheFormatFailsTheFile)
{
    // 14,400 points at 400 dpi are 80,000 pixels: more than a JPEG can hold.
    std::string pdf = Pdf({{10, 100}, {10, 14400}});
    // Both modes refuse the whole file. Page 1 alone would fit (10 × 100 points at 400 dpi is 56 ×
    // 556 pixels), yet no picture of it may remain, and the error code is -3.
    for (bool longPicture : {false, true}) {
        reported = {};
        CPDF2ImageConvertParam p = Params(pdf, "jpg");
        p.dpi = 400;
        p.longPicture = longPicture;
        EXPECT_TRUE(converter.ConvertFile(p).empty());
        EXPECT_EQ(reported.code, -3);
        EXPECT_EQ(reported.message, "保存图片失败");
        EXPECT_TRUE(listFiles(out).empty()) << "long " << longPicture;
    }
}

TEST_F(ConverterTest, BadFilesFailWithTheirReasonAndLeaveNothing)
{
    writePdf(tmp / "damaged.pdf", test::damagedPdf());
    writePdf(tmp / "plain.pdf", makePdf(2));
    // Makes a password-locked copy of the plain two-page file; the test stops if the tool for that
    // is unavailable.
    ASSERT_TRUE(test::writeEncryptedPdf(tmp / "plain.pdf", tmp / "locked.pdf"));
    writePdf(tmp / "overclaiming.pdf", OverclaimingPdf(2, "5"));
    // writeFile paths are relative to the temp directory; missing.pdf is never written at all.
    writeFile("notpdf.pdf", "hello");
    struct Case {
        std::string file;
        bool longPicture;
        int code;
        const char* message;
    };
    // Every file that cannot be opened shares one parse message. The overclaiming file opens, then
    // fails when the first page past the real two is drawn, in both modes; the pictures of the
    // pages that did render must still be gone.
    const Case cases[] = {
        {"damaged.pdf", false, -1, "解析PDF失败"},
        {"locked.pdf", false, -1, "解析PDF失败"},
        {"missing.pdf", false, -1, "解析PDF失败"},
        {"notpdf.pdf", true, -1, "解析PDF失败"},
        {"overclaiming.pdf", false, -1, "渲染PDF页面失败"},
        {"overclaiming.pdf", true, -1, "渲染PDF页面失败"},
    };
    for (const Case& c : cases) {
        reported = {};
        CPDF2ImageConvertParam p = Params((tmp / c.file).string());
        p.longPicture = c.longPicture;
        EXPECT_TRUE(converter.ConvertFile(p).empty()) << c.file;
        EXPECT_EQ(reported.code, c.code) << c.file;
        EXPECT_EQ(reported.message, c.message) << c.file;
        // A failed file is reported exactly once, however many pages are involved.
        EXPECT_EQ(reported.calls, 1) << c.file;
        EXPECT_TRUE(listFiles(out).empty()) << c.file;
    }
}

TEST_F(ConverterTest, NoUsableOutputNameFailsTheSave)
{
    CPDF2ImageConvertParam p = Params(Pdf(2));
    // An output folder that does not exist makes the save fail with -3 rather than a parse or
    // render code.
    p.outputDir = (tmp / "no" / "such" / "folder").string() + "/";
    EXPECT_TRUE(converter.ConvertFile(p).empty());
    EXPECT_EQ(reported.code, -3);
    EXPECT_EQ(reported.message, "保存图片失败");
}

TEST_F(ConverterTest, CancelAfterTheFirstPageRemovesEveryPicture)
{
    std::string pdf = Pdf(6);
    for (bool longPicture : {false, true}) {
        reported = {};
        // Progress is reported after a page is done, so calling Cancel there stops the job after
        // page 1; the cancel is reported as code -1, and the picture already written must be
        // removed.
        converter.SetProgressCallback([this](double) { converter.Cancel(); });
        CPDF2ImageConvertParam p = Params(pdf, "png");
        p.longPicture = longPicture;
        EXPECT_TRUE(converter.ConvertFile(p).empty());
        EXPECT_EQ(reported.code, -1);
        EXPECT_EQ(reported.message, "用户停止");
        EXPECT_TRUE(listFiles(out).empty()) << "long " << longPicture;
    }
    // The next file starts afresh.
    converter.SetProgressCallback(nullptr);
    EXPECT_EQ(converter.ConvertFile(Params(pdf)).size(), 6u);
}

TEST_F(ConverterTest, ProgressRisesToOneHundred)
{
    // Records every progress value in the order reported.
    std::vector<double> seen;
    converter.SetProgressCallback([&](double v) { seen.push_back(v); });
    CPDF2ImageConvertParam p = Params(Pdf(4), "png");
    ASSERT_EQ(converter.ConvertFile(p).size(), 4u);
    // One progress call for each of the four pages; the values never fall, and the last is exactly
    // 100.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 100.0);
}

// Pages off the pixel ties that a slice could round the other way (see RendererTest).
std::string SliceSafePdf(const std::vector<test::DrawnPage>& pages)
{
    std::vector<test::DrawnPage> moved = pages;
    for (test::DrawnPage& page : moved)
        page.content = "q 1 0 0 1 0.2913 0.1371 cm\n" + test::BusyContent(page.width, page.height) + "Q\n";
    return test::DrawnPdf(moved);
}

TEST_F(ConverterTest, PagesDrawnInSlicesHaveTheWholePagesPixels)
{
    // A budget of 1.2 MB on two threads cuts an A4 page at 96 dpi (1,123 rows of 3,172 bytes of
    // drawing surface) into slices of about 190 rows; long pictures cut every page. The
    // pictures equal those drawn whole.
    writePdf(tmp / "mixed.pdf", SliceSafePdf({{595, 842, 0, 0, ""}, {400, 300, 0, 0, ""}, {595, 842, 90, 0, ""}}));
    struct Case {
        bool longPicture;
        bool horizontal;
        const char* ext;
    };
    // Separate pictures in two lossless formats, plus long pictures stacked and side by side.
    const Case cases[] = {{false, false, "png"}, {false, false, "bmp"}, {true, false, "png"}, {true, true, "png"}};
    for (const Case& c : cases) {
        std::vector<QImage> pictures[2];
        for (int sliced = 0; sliced < 2; ++sliced) {
            fs::remove_all(out);
            fs::create_directories(out);
            CPDF2ImageConvertParam p = Params((tmp / "mixed.pdf").string(), c.ext);
            p.dpi = 96;
            p.longPicture = c.longPicture;
            p.horizontal = c.horizontal;
            // Run 0, with no budget and one thread, is the reference drawn whole; run 1 is drawn
            // in slices on two threads.
            p.memoryBudget = sliced ? 1200 * 1024 : 0;
            p.renderThreads = sliced ? 2 : 1;
            for (const std::string& path : converter.ConvertFile(p))
                pictures[sliced].push_back(ReadImage(path));
        }
        ASSERT_EQ(pictures[0].size(), c.longPicture ? 1u : 3u);
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        for (size_t i = 0; i < pictures[0].size(); ++i)
            EXPECT_TRUE(pictures[0][i] == pictures[1][i]) << c.ext << " long " << c.longPicture << " horizontal "
                                                          << c.horizontal << " picture " << i;
    }
    EXPECT_EQ(reported.calls, 0);
}

TEST_F(ConverterTest, CancelEndsASlowPageWithinASecond)
{
    // The second page takes seconds to draw; once the first is done, the cancel stops the
    // second from inside.
    writePdf(tmp / "slow.pdf", test::DrawnPdf({{595, 842, 0, 0, "0 0 1 rg 0 0 10 10 re f"},
                                               {595, 842, 0, 0, test::SlowContent(20000)}}));
    for (bool longPicture : {false, true}) {
        reported = {};
        // The promise is fulfilled once: either by the first progress call, or by the worker after
        // ConvertFile returns if no progress ever came. `told.exchange` keeps set_value from
        // running twice, which would throw.
        std::promise<void> firstPage;
        std::atomic<bool> told{false};
        converter.SetProgressCallback([&](double) {
            if (!told.exchange(true))
                firstPage.set_value();
        });
        CPDF2ImageConvertParam p = Params((tmp / "slow.pdf").string(), "png");
        p.dpi = 192;
        p.longPicture = longPicture;
        auto done = std::async(std::launch::async, [&] {
            std::vector<std::string> written = converter.ConvertFile(p);
            if (!told.exchange(true))
                firstPage.set_value();  // no progress came: the checks below tell why
            return written;
        });
        firstPage.get_future().wait();
        // Timing starts just before Cancel, so the one-second bound measures how soon drawing
        // stops after the cancel, not how long the first page took.
        auto cancelled = std::chrono::steady_clock::now();
        converter.Cancel();
        // If the worker is not ready, the ASSERT returns early, and destroying the std::async
        // future then blocks until ConvertFile ends.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(1)), std::future_status::ready) << "long " << longPicture;
        EXPECT_TRUE(done.get().empty());
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
        EXPECT_EQ(reported.message, "用户停止");
        EXPECT_TRUE(listFiles(out).empty());
    }
    converter.SetProgressCallback(nullptr);
}

TEST_F(ConverterTest, NoPictureIsSeenUnderItsNameBeforeItIsWhole)
{
    // Whenever progress is reported, every picture in the folder reads back whole, and no
    // temporary file is left in sight at the end.
    std::string pdf = Pdf(std::vector<PdfPage>(8, PdfPage{595, 842, 64}));
    for (bool longPicture : {false, true}) {
        fs::remove_all(out);
        fs::create_directories(out);
        int checked = 0;
        converter.SetProgressCallback([&](double) {
            if (longPicture) {  // named only once its last page is in
                EXPECT_TRUE(listFiles(out).empty());
            }
            // Progress comes from the render threads: the bytes are checked here, as Qt's
            // image readers are not for threads of a process without a Qt application.
            for (const std::string& name : listFiles(out)) {
                // Each file present under its final name must already be a complete PNG; a
                // half-written picture would fail here.
                EXPECT_TRUE(IsWholePng(test::readFile(out + name))) << name;
                ++checked;
            }
        });
        CPDF2ImageConvertParam p = Params(pdf, "png");
        p.longPicture = longPicture;
        // With three threads, progress calls can come while other pages are still being saved,
        // which is when a picture visible under its final name before it is whole would be caught.
        p.renderThreads = 3;
        std::vector<std::string> written = converter.ConvertFile(p);
        EXPECT_EQ(written.size(), longPicture ? 1u : 8u);
        // At the end the folder holds exactly the returned names, so no temporary file is left.
        EXPECT_EQ(listFiles(out), Names(written));
        if (!longPicture) {
            // In single-page mode at least one picture must have been checked, or the loop proved
            // nothing; in long mode the folder is empty at every progress call, so `checked` stays
            // 0.
            EXPECT_GT(checked, 0);
        }
    }
    converter.SetProgressCallback(nullptr);
}

TEST_F(ConverterTest, SeveralDocumentsConvertAtOnceLikeOneAtATime)
{
    // Three files at once, each on three threads, give the pictures each gives alone, in page
    // order. Built with -fsanitize=thread this also looks for data races.
    const std::vector<std::string> pdfs = {
        SliceSafePdf(std::vector<test::DrawnPage>(5, test::DrawnPage{})),
        SliceSafePdf({{300, 500, 0, 0, ""}, {500, 300, 90, 0, ""}, {420, 420, 0, 0, ""}, {300, 500, 180, 0, ""}}),
        SliceSafePdf({{595, 842, 0, 0, ""}, {595, 842, 270, 30, ""}}),
    };
    struct Job {
        CPDF2ImageConvertParam params;
        bool longPicture;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < pdfs.size(); ++i) {
        writePdf(tmp / ("d" + std::to_string(i) + ".pdf"), pdfs[i]);
        for (bool longPicture : {false, true}) {
            // Each of the six jobs gets its own folder, o0 to o5, so results of concurrent jobs
            // cannot collide by name.
            std::string dir = (tmp / ("o" + std::to_string(jobs.size()))).string() + "/";
            fs::create_directories(dir);
            CPDF2ImageConvertParam p = Params((tmp / ("d" + std::to_string(i) + ".pdf")).string(), "png");
            p.outputDir = dir;
            p.dpi = 72;
            p.longPicture = longPicture;
            // Only the second document, whose pages differ in size and rotation, is joined side by
            // side.
            p.horizontal = i == 1;
            p.renderThreads = 3;
            // Only the third document is drawn in slices, with a 512 KiB budget.
            p.memoryBudget = i == 2 ? 512 * 1024 : 0;
            jobs.push_back({p, longPicture});
        }
    }
    auto pixels = [](const std::vector<std::string>& paths) {
        std::vector<QImage> images;
        for (const std::string& path : paths)
            images.push_back(ReadImage(path));
        return images;
    };
    std::vector<std::vector<std::string>> together(jobs.size());
    {
        std::vector<std::thread> threads;
        for (size_t j = 0; j < jobs.size(); ++j)
            threads.emplace_back([&, j] { together[j] = CPDF2ImageConverter().ConvertFile(jobs[j].params); });
        for (std::thread& t : threads)
            t.join();
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        std::vector<QImage> atOnce = pixels(together[j]);
        CPDF2ImageConvertParam alone = jobs[j].params;
        // The reference run uses one thread and writes into the same folder, so its names may
        // differ; only pixels are compared.
        alone.renderThreads = 1;
        std::vector<std::string> written = CPDF2ImageConverter().ConvertFile(alone);
        ASSERT_EQ(atOnce.size(), written.size()) << j;
        if (!jobs[j].longPicture) {
            std::vector<std::string> names = Names(together[j]);
            // With at most five pages, page order and name order agree, so sorted names show the
            // paths came back in page order.
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << j;
        }
        std::vector<QImage> one = pixels(written);
        for (size_t i = 0; i < one.size(); ++i)
            EXPECT_TRUE(atOnce[i] == one[i]) << "job " << j << " picture " << i;
    }
}

} // namespace
} // namespace pictavo
