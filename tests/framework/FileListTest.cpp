/*
 * Tests how paths enter a file list. CollectPaths expands folders into file paths, and TFileList
 * checks each path's extension, duplicates and the module's readability check before listing it.
 * LoadFilesInto runs a batch through a loading part that tracks progress, refusals by reason and
 * cancellation. Later tests cover removal while a mission holds an item, and reads racing a loader
 * thread.
 */
#include "framework/FileList.h"
#include "framework/FileListLoading.h"

#include "FrameworkTestSupport.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

class CollectPathsTest : public test::TempDirTest {
protected:
    std::string dir(const std::string& name) const { return (tmp.path() / name).string(); }
    std::vector<std::string> collect(const std::string& path)
    {
        std::vector<std::string> out;
        CollectPaths(path, out);
        return out;
    }
};

TEST_F(CollectPathsTest, WalksAFolderTreeDepthFirst)
{
    // Files of every extension are collected; filtering by type happens later, at intake.
    for (const char* name : {"t/b.pdf", "t/a/z.txt", "t/a/deep/y.PDF", "t/c/x.doc", "t/0.pdf"})
        writeFile(name, "x");
    fs::create_directories(dir("t/empty"));
    // Entries are sorted by name at each level, with folders descended in place, so a/deep/y.PDF
    // precedes a/z.txt; the empty folder adds nothing.
    const std::vector<std::string> expected = {dir("t/0.pdf"), dir("t/a/deep/y.PDF"), dir("t/a/z.txt"),
                                               dir("t/b.pdf"), dir("t/c/x.doc")};
    EXPECT_EQ(collect(dir("t")), expected);
    EXPECT_EQ(collect(dir("t") + "/"), expected);
}

TEST_F(CollectPathsTest, FilesPassUnchangedAndMissingPathsVanish)
{
    writeFile("f.pdf", "x");
    std::vector<std::string> out;
    CollectPaths(dir("f.pdf"), out);
    CollectPaths(dir("missing.pdf"), out);
    CollectPaths(dir("missing-folder"), out);
    CollectPaths(dir("f.pdf"), out);
    // Collection keeps duplicates, so the same file given twice appears twice, while missing files
    // or folders add nothing.
    EXPECT_EQ(out, (std::vector<std::string>{dir("f.pdf"), dir("f.pdf")}));
}

TEST_F(CollectPathsTest, LinkedFoldersAreWalkedOnceAndLoopsEnd)
{
    writeFile("t/sub/a.pdf", "x");
    writeFile("other/b.pdf", "x");
    fs::create_directory_symlink(dir("t"), dir("t/sub/loop"));   // back to the top
    fs::create_directory_symlink(dir("other"), dir("t/link1"));
    fs::create_directory_symlink(dir("other"), dir("t/link2"));  // the same folder again
    fs::create_symlink(dir("nowhere"), dir("t/dangling.pdf"));
    // sub/loop leads back to t and is not walked again. link2 reaches the folder already walked
    // through link1, so b.pdf appears once, and the dangling link yields no path.
    EXPECT_EQ(collect(dir("t")), (std::vector<std::string>{dir("t/link1/b.pdf"), dir("t/sub/a.pdf")}));
}

TEST_F(CollectPathsTest, SpecialFilesAreSkipped)
{
    writeFile("t/a.pdf", "x");
    ASSERT_EQ(::mkfifo(dir("t/pipe.pdf").c_str(), 0600), 0);
    EXPECT_EQ(collect(dir("t")), (std::vector<std::string>{dir("t/a.pdf")}));
    // A named pipe is left out whether it is met inside a folder or given directly.
    EXPECT_TRUE(collect(dir("t/pipe.pdf")).empty());
}

// A module whose check reads the first byte: "P" files are fine, anything else unreadable.
std::unique_ptr<test::TestItem> MakePdfItem(const std::string& path, Rejection& rejection)
{
    // rfind at position 0 only tests the prefix, so "PDF" and "PDF now" pass and "garbage" fails.
    if (test::readFile(path).rfind("P", 0) != 0) {
        rejection = {kCodeUnreadable, kReasonPdfParse};
        return nullptr;
    }
    return std::make_unique<test::TestItem>(path);
}

class FileListTest : public CollectPathsTest {
protected:
    class Part : public ILoadingFilePart {
    public:
        explicit Part(CFileList& list) : list_(list) {}
        void LoadFiles(std::vector<std::string> paths) override { listed = LoadFilesInto(*this, paths, list_, onAdded); }
        std::function<void()> onAdded;
        bool listed = false;

    private:
        CFileList& list_;
    };

    std::string pdf(const std::string& name) { return writeFile(name, "PDF").string(); }

    TFileList<test::TestItem> list{{"pdf"}, MakePdfItem};
    Part part{list};
};

TEST_F(FileListTest, RefusalsAreGroupedByReason)
{
    const std::string a = pdf("in/a.pdf");
    const std::vector<std::string> paths = {a, writeFile("in/b.txt", "P").string(), pdf("in/c.doc"), a,
                                            pdf("in/d.pdf")};
    // Trace: a and d are listed. b.txt is refused as unsupported although its content would pass,
    // and c.doc is refused the same way. The second a is refused as a duplicate, giving three
    // refusals under two reasons.
    part.LoadFiles(paths);
    EXPECT_TRUE(part.listed);
    const ReasonMap expected = {{kReasonDuplicate, {a}}, {kReasonUnsupported, {paths[1], paths[2]}}};
    EXPECT_EQ(part.FailedFiles(), expected);
    EXPECT_EQ(CountPaths(part.FailedFiles()), 3u);
    EXPECT_EQ(ImportFailedMessage(3), "3 个文件导入失败，请检查失败原因");
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.At(0)->sourcePath, a);
    EXPECT_EQ(list.At(1)->title, "d");
    EXPECT_EQ(list.At(1)->sizeText, "3.0 B");
    // Every path handled counts here, refused ones included, and the name shown is that of the
    // last path handled.
    EXPECT_EQ(part.loadedCount.load(), 5);
    EXPECT_EQ(part.CurrentName(), "d.pdf");
    EXPECT_EQ(part.loading.load(), 0);
}

TEST_F(FileListTest, ExtensionsAndPathsAreComparedAsTheRulesSay)
{
    struct Case {
        const char* name;
        bool listed;
        const char* reason;
    };
    // Extensions are matched without regard to case, but paths are compared exactly, so Report.PDF
    // and report.pdf are both listed. A name without a dot, a longer extension, or another
    // extension after .pdf is refused.
    const Case cases[] = {
        {"x/Report.PDF", true, ""},
        {"x/report.pdf", true, ""}, // another case of the path is another file
        {"x/report.pdfx", false, kReasonUnsupported},
        {"x/pdf", false, kReasonUnsupported},
        {"x/report.pdf.txt", false, kReasonUnsupported},
        {"x/Report.PDF", false, kReasonDuplicate},
    };
    for (const Case& c : cases) {
        Rejection rejection;
        CFileItemBase* item = list.Intake(pdf(c.name), rejection);
        EXPECT_EQ(item != nullptr, c.listed) << c.name;
        EXPECT_EQ(rejection.reason, c.reason) << c.name;
    }
    Rejection rejection;
    list.Add(dir("x/Report.PDF"), rejection);
    EXPECT_EQ(rejection.code, kCodeDuplicate);
}

TEST_F(FileListTest, TheModulesCheckRefusesUnreadableFiles)
{
    const std::string broken = writeFile("broken.pdf", "garbage").string();
    Rejection rejection;
    EXPECT_EQ(list.Intake(broken, rejection), nullptr);
    EXPECT_EQ(rejection.code, kCodeUnreadable);
    EXPECT_EQ(rejection.reason, kReasonPdfParse);
    EXPECT_FALSE(list.Contains(broken)); // refused paths are not indexed
    writeFile("broken.pdf", "PDF now");
    // The refused path was never indexed, so once its content passes it is accepted rather than
    // refused as a duplicate.
    EXPECT_NE(list.Intake(broken, rejection), nullptr);
}

TEST_F(FileListTest, EverythingRefusedLeavesTheListEmpty)
{
    part.LoadFiles({pdf("a.txt"), writeFile("b.pdf", "junk").string()});
    // When nothing is listed the load reports false, yet both refusals are still kept under their
    // reasons.
    EXPECT_FALSE(part.listed);
    EXPECT_EQ(part.FailedFiles(), (ReasonMap{{kReasonPdfParse, {dir("b.pdf")}}, {kReasonUnsupported, {dir("a.txt")}}}));
    part.LoadFiles({});
    EXPECT_TRUE(part.FailedFiles().empty()); // each run starts afresh
}

TEST_F(FileListTest, CancelStopsAfterTheCurrentPath)
{
    // The flag is raised right after the first item is added, so b.txt and c.pdf are never
    // examined and the handled count stops at 1.
    part.onAdded = [this] { part.cancelRequested.store(1); };
    part.LoadFiles({pdf("a.pdf"), pdf("b.txt"), pdf("c.pdf")});
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(part.loadedCount.load(), 1);
    EXPECT_TRUE(part.listed);
}

TEST_F(FileListTest, RemovingFreesThePathButNotWhileAMissionHoldsIt)
{
    test::Probe probe;
    test::TestFactory factory{probe};
    CMissionManager manager(factory, probe);
    Rejection rejection;
    auto* a = static_cast<test::TestItem*>(list.Add(pdf("a.pdf"), rejection));
    list.Add(pdf("b.pdf"), rejection);
    manager.AddTask(*a);
    // Waiting at the run gate ensures the mission holds a while Remove and Clear are tried.
    probe.WaitFor("at:a:run");
    EXPECT_EQ(list.Remove(0), CFileList::RemoveResult::InUse);
    EXPECT_FALSE(list.Clear());
    EXPECT_EQ(list.Size(), 1u); // b went, a stays
    EXPECT_EQ(list.Remove(5), CFileList::RemoveResult::OutOfRange);
    manager.CancelTask(*a);
    EXPECT_EQ(a->phase.load(), kPhaseIdle);
    // Removal is expected to succeed only after the batch has ended, not merely once the item is
    // idle.
    probe.WaitForBatchEnds(1);
    EXPECT_EQ(list.Remove(0), CFileList::RemoveResult::Removed);
    EXPECT_TRUE(list.Empty());
    EXPECT_NE(list.Add(dir("a.pdf"), rejection), nullptr); // the path can come back
    EXPECT_NE(list.Add(dir("b.pdf"), rejection), nullptr);
    EXPECT_TRUE(list.Swap(0, 1));
    EXPECT_EQ(list.Items()[0]->title, "b");
    // With two items, index 2 is outside the list, so Swap refuses.
    EXPECT_FALSE(list.Swap(0, 2));
}

TEST_F(FileListTest, ReadingWhileALoaderAdds)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i)
        paths.push_back(pdf("many/" + std::to_string(i) + ".pdf"));
    std::atomic<bool> finished{false};
    std::thread loader([&] {
        part.LoadFiles(paths);
        finished.store(true);
    });
    std::size_t seen = 0;
    while (!finished.load()) {
        for (CFileItemBase* item : list.Items())
            seen += item->fileName.size() > 0;
        // While the list is empty, Size()-1 wraps to the largest index, so At must return null for
        // an out-of-range index.
        if (CFileItemBase* last = list.At(list.Size() - 1))
            seen += last->sizeText.empty() ? 0 : 1;
        (void)part.CurrentName();
    }
    loader.join();
    EXPECT_EQ(list.Size(), 300u);
    EXPECT_TRUE(part.FailedFiles().empty());
    (void)seen;
}

} // namespace
} // namespace pictavo
