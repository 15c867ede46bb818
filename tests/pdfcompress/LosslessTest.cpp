// The lossless rewrite: what it stores once, optimises and leaves out, that every page keeps
// its pixels, and how it fails and stops.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/GhostscriptChildren.h"
#include "pdfcompress/LosslessFixtures.h"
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

} // namespace
} // namespace pictavo::test
