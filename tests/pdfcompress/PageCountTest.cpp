// Page counts through poppler and Ghostscript, on honest, damaged and hostile files.
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "framework/FileList.h"
#include "pdfcompress/CGhostScriptOperation.h"
#include "pdfcompress/HostilePdf.h"
#include "pdfcompress/PdfPageCount.h"
#include "pdfcompress/PopplerPageCount.h"

#include <thread>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

class PageCountTest : public TempDirTest {};

TEST_F(PageCountTest, TwelvePagesAreCountedByBothLibraries)
{
    fs::path pdf = tmp / "twelve.pdf";
    writePdf(pdf, makePdf(12));
    EXPECT_EQ(GetPdfPageCount(pdf.string()), 12);
    EXPECT_EQ(CountPdfPages(pdf.string()), 12);
}

TEST_F(PageCountTest, UnreadableFilesCountNothing)
{
    writePdf(tmp / "damaged.pdf", damagedPdf());
    writePdf(tmp / "plain.pdf", makePdf(2));
    ASSERT_TRUE(writeEncryptedPdf(tmp / "plain.pdf", tmp / "locked.pdf"));
    writeFile("text.pdf", "just some text, no PDF at all\n");
    fs::create_directory(tmp / "folder.pdf");
    for (const char* name : {"damaged.pdf", "locked.pdf", "missing.pdf", "text.pdf", "folder.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPdfPageCount((tmp / name).string()), 0);
        EXPECT_LE(CountPdfPages((tmp / name).string()), 0);
    }
    // A password is a cause of its own, which the list tells the user.
    EXPECT_EQ(CountPdfPages((tmp / "locked.pdf").string()), kPagesPasswordProtected);
    EXPECT_EQ(CountPdfPages((tmp / "damaged.pdf").string()), 0);
}

TEST_F(PageCountTest, GhostscriptCountsWhatPopplerCannotOpen)
{
    fs::path pdf = tmp / "bare-root.pdf";
    writePdf(pdf, pdfWithBareRoot());
    if (PopplerPageCount(pdf.string()))
        GTEST_SKIP() << "this poppler opens the file itself";
    EXPECT_EQ(GetPdfPageCount(pdf.string()), 3);
    EXPECT_EQ(CountPdfPages(pdf.string()), 3);
}

// A page count nothing may allocate or loop by: the claim of the page tree's root, or a tree
// that lists one branch again and again (a billion pages from a few objects).
TEST_F(PageCountTest, ImpossiblePageCountsAreRefused)
{
    writePdf(tmp / "claims.pdf", pdfClaimingPages("3000000000"));
    writePdf(tmp / "int-max.pdf", pdfClaimingPages("2147483647"));
    writePdf(tmp / "repeated.pdf", repeatedBranchPdf(29));
    for (const char* name : {"claims.pdf", "int-max.pdf", "repeated.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_LE(CountPdfPages((tmp / name).string()), 0);
    }
    // Ghostscript walks the real tree: three pages, or nothing for the billion.
    EXPECT_EQ(GetPdfPageCount((tmp / "claims.pdf").string()), 3);
    EXPECT_EQ(GetPdfPageCount((tmp / "repeated.pdf").string()), 0);
}

// Outside input must not change what the counting PostScript does: a path built to close
// the string and delete a file only names a file to count.
TEST_F(PageCountTest, PathsAreDataNotPostScript)
{
    fs::path victim = tmp / "victim";
    writeFile("victim", "keep me");
    // The folder "q) (" followed by the victim's own path makes the whole path read
    // "...q) (/tmp/.../victim) deletefile (....pdf" when pasted into PostScript unescaped.
    fs::path hostileDir = tmp / "q) (" / victim.parent_path().relative_path();
    struct Case {
        fs::path path;
    } cases[] = {
        {hostileDir / "victim) deletefile (.pdf"},
        {tmp / "quote\" and 'single'.pdf"},
        {tmp / "paren (a)(b.pdf"},
        {tmp / "back\\slash\\).pdf"},
        {tmp / "percent %d %s %%.pdf"},
        {tmp / "star * and ?.pdf"},
        {tmp / "-dNOSAFER.pdf"},
        {tmp / "%pipe%touch x" / "in pipe.pdf"},
        {tmp / "中文 名称.pdf"},
        {tmp / "not utf-8 \xff\xfe.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        writePdf(c.path, makePdf(4));
        EXPECT_EQ(GetPdfPageCount(c.path.string()), 4);
        EXPECT_EQ(CountPdfPages(c.path.string()), 4);
    }
    EXPECT_EQ(readFile(victim), "keep me");
}

// Several instances may run at once, one per thread.
TEST_F(PageCountTest, InstancesRunInParallel)
{
    const int counts[] = {1, 5, 9, 13};
    for (int n : counts)
        writePdf(tmp / (std::to_string(n) + ".pdf"), makePdf(n));
    int found[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
                found[i] = GetPdfPageCount((tmp / (std::to_string(counts[i]) + ".pdf")).string());
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(found[i], counts[i]);
}

} // namespace
} // namespace pictavo::test
