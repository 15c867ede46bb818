// The lossless pass after Ghostscript: what the rewrite stores once, optimises and leaves out,
// that every page keeps its pixels, how it fails and stops, and how the compression of a file
// picks among Ghostscript's result, the rewrites and the source.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/CPDFCompressMission.h"
#include "pdfcompress/CompressStrength.h"
#include "pdfcompress/GhostscriptChildren.h"
#include "pdfcompress/LosslessFixtures.h"
#include "pdfcompress/LosslessPass.h"
#include "pdfcompress/QpdfRewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

constexpr int kJpegWidth = 300;
constexpr int kJpegHeight = 200;

// A descriptor closed at the end of the scope.
class Fd {
public:
    Fd(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct Rewrite {
    RewriteCode code = RewriteCode::Unreadable;
    std::string error;
    RewriteStats stats;
};

Rewrite rewrite(const fs::path& in, const fs::path& out, const RewriteHooks& hooks = {},
                int outFlags = O_RDWR | O_CREAT | O_TRUNC)
{
    Fd input(in, O_RDONLY);
    Fd output(out, outFlags);
    Rewrite r;
    r.code = LosslessRewrite(input.get(), output.get(), hooks, r.error, &r.stats);
    return r;
}

std::size_t count(const std::string& text, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                                  std::sregex_iterator()));
}

class LosslessTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        jpeg = standardJpeg(scratch(), kJpegWidth, kJpegHeight);
        ASSERT_FALSE(jpeg.empty()) << "pdftoppm made no JPEG";
    }
    void TearDown() override
    {
        EXPECT_EQ(childProcesses(), std::vector<int>{});
        TempDirTest::TearDown();
    }
    fs::path scratch() const { return tmp / "scratch"; }
    fs::path repeatedPictures(const std::string& name, int pages)
    {
        fs::path path = tmp / name;
        writePdf(path, repeatedPicturesPdf(pages, jpeg, kJpegWidth, kJpegHeight));
        return path;
    }
    // Every page of `a` renders to the same pixels as the same page of `b`.
    void expectSamePixels(const fs::path& a, const fs::path& b, int dpi = 72)
    {
        const std::vector<std::string> pa = renderPages(a, scratch(), dpi), pb = renderPages(b, scratch(), dpi);
        ASSERT_FALSE(pa.empty()) << "pdftoppm failed on " << a;
        ASSERT_EQ(pa.size(), pb.size());
        for (std::size_t i = 0; i < pa.size(); ++i)
            EXPECT_TRUE(pa[i] == pb[i]) << "page " << i + 1 << " differs at " << dpi << " dpi";
    }

    std::string jpeg;
};

// Copies of a picture, of a JPEG and of a page's content are stored once, the JPEG gets its
// own Huffman tables, what nothing refers to is left out, objects go into object streams, and
// every page keeps its pixels, also where the JPEG is drawn at its own resolution.
TEST_F(LosslessTest, RepeatsAreStoredOnceJpegsOptimisedAndPixelsKept)
{
    const fs::path source = repeatedPictures("repeated.pdf", 3);
    const fs::path out = tmp / "out.pdf";
    Rewrite r = rewrite(source, out);
    ASSERT_EQ(r.code, RewriteCode::Done) << r.error;
    EXPECT_EQ(r.stats.duplicatesMerged, 6);
    EXPECT_EQ(r.stats.jpegsOptimised, 1);
    EXPECT_EQ(r.stats.streamsRecompressed, 2);
    EXPECT_EQ(r.stats.outputBytes, static_cast<std::int64_t>(fs::file_size(out)));
    EXPECT_LT(fs::file_size(out), jpeg.size() + 8000);

    const std::string raw = readFile(out);
    EXPECT_EQ(count(raw, "/Type */ObjStm"), 1u);
    const std::string plain = uncompressedText(out, scratch());
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(count(plain, "/Subtype */Image"), 2u);
    EXPECT_EQ(plain.find("orphan"), std::string::npos);
    expectSamePixels(source, out, 72);
    expectSamePixels(source, out, 150);
}

// A picture stored with a predictor keeps its pixels, also when its last row is incomplete,
// which qpdf and poppler undo differently: only the Flate around the predicted bytes is redone.
TEST_F(LosslessTest, PredictedPicturesKeepTheirPixels)
{
    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial last row" : "whole rows");
        const fs::path source = tmp / (partial ? "partial.pdf" : "whole.pdf");
        writePdf(source, predictorPdf(partial));
        const fs::path out = tmp / (partial ? "partial-out.pdf" : "whole-out.pdf");
        Rewrite r = rewrite(source, out);
        ASSERT_EQ(r.code, RewriteCode::Done) << r.error;
        expectSamePixels(source, out);
    }
}

// A file that claims PDF/A keeps its metadata unfiltered, and PDF/A-1 gets no object streams;
// other files have their metadata compressed too.
TEST_F(LosslessTest, PdfAFilesKeepTheirRules)
{
    struct Case {
        const char* name;
        const char* claim; // the pdfaid part of the metadata, or none
        bool plainMetadata;
        bool objectStreams;
    } cases[] = {{"none", "", false, true},
                 {"part1", "<pdfaid:part>1</pdfaid:part>", true, false},
                 {"part2", "<pdfaid:part>2</pdfaid:part>", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xmp = std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description ") +
                                "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>" + c.claim +
                                "<marker>metadata-marker</marker></rdf:Description></rdf:RDF></x:xmpmeta>";
        const fs::path source = tmp / (std::string(c.name) + ".pdf");
        writePdf(source, withMetadata(makePdf(3), xmp));
        const fs::path out = tmp / (std::string(c.name) + "-out.pdf");
        Rewrite r = rewrite(source, out);
        ASSERT_EQ(r.code, RewriteCode::Done) << r.error;
        const std::string raw = readFile(out);
        EXPECT_EQ(raw.find("metadata-marker") != std::string::npos, c.plainMetadata);
        EXPECT_EQ(count(raw, "/Type */ObjStm") > 0, c.objectStreams);
    }
}

// A run that meets a PDF it cannot read, one it must not change or an output it cannot write
// fails with its reason and leaves the output empty.
TEST_F(LosslessTest, FailuresLeaveTheOutputEmpty)
{
    writePdf(tmp / "plain.pdf", makePdf(2));
    std::string badXref = makePdf(2);
    badXref.replace(badXref.rfind("startxref\n") + 10, 1, "9"); // the table is elsewhere: needs a repair
    struct Case {
        const char* name;
        std::string bytes; // empty: written below
        RewriteCode code;
        int outFlags = O_RDWR | O_CREAT | O_TRUNC;
    } cases[] = {
        {"damaged.pdf", damagedPdf(), RewriteCode::Unreadable},
        {"not-a-pdf.pdf", "no PDF here\n", RewriteCode::Unreadable},
        {"empty.pdf", "", RewriteCode::Unreadable},
        {"bad-xref.pdf", badXref, RewriteCode::Unreadable},
        {"locked.pdf", {}, RewriteCode::Encrypted},
        {"read-only-output.pdf", makePdf(2), RewriteCode::WriteFailed, O_RDONLY | O_CREAT},
    };
    ASSERT_TRUE(writeEncryptedPdf(tmp / "plain.pdf", tmp / "locked.pdf", ""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code != RewriteCode::Encrypted)
            writePdf(tmp / c.name, c.bytes);
        const fs::path out = tmp / (std::string("out-") + c.name);
        Rewrite r = rewrite(tmp / c.name, out, {}, c.outFlags);
        EXPECT_EQ(r.code, c.code) << r.error;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(fs::file_size(out), 0u);
    }
}

// A cancel stops the run wherever it comes, between objects, streams or inside the writing,
// and leaves the output empty.
TEST_F(LosslessTest, ACancelAnywhereLeavesTheOutputEmpty)
{
    const fs::path source = repeatedPictures("repeated.pdf", 40);
    int asked = 0;
    RewriteHooks counting;
    counting.cancelled = [&] { return ++asked < 0; };
    ASSERT_EQ(rewrite(source, tmp / "whole.pdf", counting).code, RewriteCode::Done);
    ASSERT_GT(asked, 10);
    const int total = asked;
    for (int at : {1, total / 3, total / 2, total - 1, total}) {
        SCOPED_TRACE(at);
        int n = 0;
        RewriteHooks hooks;
        hooks.cancelled = [&] { return ++n >= at; };
        Rewrite r = rewrite(source, tmp / "out.pdf", hooks);
        EXPECT_EQ(r.code, RewriteCode::Cancelled);
        EXPECT_EQ(fs::file_size(tmp / "out.pdf"), 0u);
    }
}

// A rewrite that fails does not fail the file: Ghostscript's result stays as it was.
TEST_F(LosslessTest, AFailedRewriteKeepsGhostscriptsResult)
{
    writePdf(tmp / "source.pdf", makePdf(8));
    const std::string unreadable = damagedPdf();
    fs::create_directory(tmp / "out");
    CAtomicOutput output;
    ASSERT_TRUE(output.Open((tmp / "out").string()));
    ASSERT_EQ(::pwrite(output.Fd(), unreadable.data(), unreadable.size(), 0),
              static_cast<ssize_t>(unreadable.size()));
    CGsFile source((tmp / "source.pdf").string());
    CLosslessPass pass((tmp / "out").string(), {});
    EXPECT_EQ(pass.Run(output, source), CLosslessPass::End::Kept);
    EXPECT_EQ(pass.Kept(), KeptResult::Ghostscript);
    EXPECT_FALSE(pass.LastFailure().empty());
    ASSERT_TRUE(output.CommitAs((tmp / "out" / "kept.pdf").string()));
    EXPECT_EQ(readFile(tmp / "out" / "kept.pdf"), unreadable);
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{"kept.pdf"});
}

// A mission that records its progress and may cancel itself once the pass has begun.
class WatchedMission : public CPDFCompressMission {
public:
    WatchedMission(CPDFCompressFileItem& item, PDFCompressChoice choice, bool cancelInPass)
        : CPDFCompressMission(item, std::move(choice)), cancelInPass_(cancelInPass)
    {
    }
    std::vector<double> percents;

protected:
    void OnPageProgress(double percent) override
    {
        percents.push_back(percent);
        CPDFCompressMission::OnPageProgress(percent);
        if (cancelInPass_ && percent > 90.0 && !IsCancelled())
            Cancel();
    }

private:
    bool cancelInPass_;
};

PDFCompressChoice intoFolder(const fs::path& folder)
{
    PDFCompressChoice choice;
    choice.outputType = 1;
    choice.outputdir = folder.string() + "/";
    return choice;
}

// Ghostscript's result of the same file with the mission's parameters, for comparison.
fs::path ghostscriptResult(const fs::path& source, const fs::path& out)
{
    const CompressParams params = ParamsForStrength(0, 1, 50);
    CPDFCompress gs;
    CAtomicOutput file;
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(file.Open(out.parent_path().string()));
    gs.Compress(source.string(), file, params.preset, params.resolution, params.downsample);
    EXPECT_TRUE(file.CommitAs(out.string()));
    return out;
}

// The compressed file is smaller than Ghostscript's result of the same source, renders every
// page like it, and the progress runs on through the pass to the end.
TEST_F(LosslessTest, TheResultIsSmallerThanGhostscriptsWithTheSamePages)
{
    const fs::path source = repeatedPictures("repeated.pdf", 3);
    const fs::path gsOut = ghostscriptResult(source, tmp / "gs" / "repeated.pdf");
    CPDFCompressFileItem item(source.string());
    WatchedMission mission(item, intoFolder(tmp / "out"), false);
    mission.Run();
    ASSERT_EQ(item.status.load(), kStatusSucceeded) << item.ErrorText();
    const fs::path out = tmp / "out" / "repeated.pdf";
    EXPECT_EQ(item.OutputPath(), out.string());
    EXPECT_LT(fs::file_size(out), fs::file_size(gsOut));
    EXPECT_LT(fs::file_size(out), fs::file_size(gsOut) * 9 / 10);
    expectSamePixels(gsOut, out);
    ASSERT_FALSE(mission.percents.empty());
    EXPECT_TRUE(std::is_sorted(mission.percents.begin(), mission.percents.end()));
    EXPECT_GT(mission.percents.back(), 90.0);
    EXPECT_LE(mission.percents.back(), 100.0);
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{"repeated.pdf"});
}

// When Ghostscript does not make a file smaller, the source's rewrite is kept if it is smaller
// (the same pixels), else the source itself, byte for byte: never anything larger.
TEST_F(LosslessTest, ASourceGhostscriptCannotShrinkIsRewrittenOrCopied)
{
    writePdf(tmp / "text.pdf", makePdf(6)); // text only: Ghostscript embeds a font
    // The rewrite leaves encrypted files alone; Ghostscript reads this one without a password.
    writePdf(tmp / "plain" / "short.pdf", makePdf(1));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "plain" / "short.pdf", tmp / "locked.pdf", ""));
    struct Case {
        const char* name;
        bool copied;
    } cases[] = {{"text.pdf", false}, {"locked.pdf", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = tmp / c.name;
        const fs::path gsOut = ghostscriptResult(source, tmp / "gs" / c.name);
        ASSERT_GE(fs::file_size(gsOut), fs::file_size(source)) << "Ghostscript made it smaller";
        CPDFCompressFileItem item(source.string());
        CPDFCompressMission mission(item, intoFolder(tmp / "out"));
        mission.Run();
        ASSERT_EQ(item.status.load(), kStatusSucceeded) << item.ErrorText();
        const fs::path out = tmp / "out" / c.name;
        if (c.copied) {
            EXPECT_TRUE(readFile(out) == readFile(source));
        } else {
            EXPECT_LT(fs::file_size(out), fs::file_size(source));
            expectSamePixels(source, out);
        }
    }
}

// A cancel while the pass runs leaves the file waiting, and nothing in the output folder.
TEST_F(LosslessTest, ACancelDuringThePassLeavesNothing)
{
    const fs::path source = repeatedPictures("repeated.pdf", 3);
    fs::create_directory(tmp / "out");
    CPDFCompressFileItem item(source.string());
    WatchedMission mission(item, intoFolder(tmp / "out"), true);
    mission.Run();
    ASSERT_TRUE(std::any_of(mission.percents.begin(), mission.percents.end(), [](double p) { return p > 90; }));
    EXPECT_EQ(item.status.load(), kStatusWaiting);
    EXPECT_EQ(item.OutputPath(), "");
    EXPECT_EQ(listFiles(tmp / "out"), std::vector<std::string>{});
}

} // namespace
} // namespace pictavo::test
