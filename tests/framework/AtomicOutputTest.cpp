#include "framework/AtomicOutput.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::TempDirTest;
using Form = CAtomicOutput::Form;

class AtomicOutputTest : public TempDirTest, public ::testing::WithParamInterface<Form> {
protected:
    std::string folder() const { return tmp.path().string(); }

    CAtomicOutput written(const std::string& bytes)
    {
        CAtomicOutput out;
        EXPECT_TRUE(out.Open(folder(), GetParam()));
        EXPECT_EQ(::write(out.Fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return out;
    }

    // Every entry of the folder, hidden ones too.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            if (entry.path().filename() != "data")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(AtomicOutputTest, NothingVisibleUntilCommittedThenWholeUnderAFreeName)
{
    writeFile("page.png", "older result");
    CAtomicOutput out = written("new result");
    EXPECT_EQ(out.Size(), 10);
    if (GetParam() == Form::Auto) {
        EXPECT_EQ(entries(), std::vector<std::string>{"page.png"});
    }

    const std::string path = out.Commit("page", "png");
    EXPECT_EQ(path, folder() + "/page(1).png");
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(test::readFile(path), "new result");
    EXPECT_EQ(test::readFile(tmp / "page.png"), "older result");
    EXPECT_EQ(entries(), (std::vector<std::string>{"page(1).png", "page.png"}));
}

TEST_P(AtomicOutputTest, DiscardedOrDroppedLeavesNothing)
{
    {
        CAtomicOutput dropped = written("half");
    }
    CAtomicOutput out = written("half");
    out.Discard();
    EXPECT_TRUE(entries().empty());
}

TEST_P(AtomicOutputTest, CommitAsNeverReplaces)
{
    writeFile("out.pdf", "keep me");
    CAtomicOutput out = written("new");
    EXPECT_FALSE(out.CommitAs(folder() + "/out.pdf"));
    EXPECT_EQ(test::readFile(tmp / "out.pdf"), "keep me");
    EXPECT_TRUE(out.CommitAs(folder() + "/other.pdf"));
    EXPECT_EQ(test::readFile(tmp / "other.pdf"), "new");
}

TEST_P(AtomicOutputTest, RefusesWhatIsNotAFolderAndNamesOutsideIt)
{
    writeFile("file", "x");
    CAtomicOutput out;
    EXPECT_FALSE(out.Open(folder() + "/file", GetParam()));
    EXPECT_FALSE(out.Open(folder() + "/missing", GetParam()));
    out = written("x");
    EXPECT_EQ(out.Commit("../escape", "png"), "");
    EXPECT_EQ(out.Commit(std::string(300, 'a'), "png"), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, AtomicOutputTest, ::testing::Values(Form::Auto, Form::Hidden));

// A run killed while writing leaves its hidden file; the next start removes it, and only it.
TEST_F(TempDirTest, StaleHiddenFilesOfDeadRunsAreRemoved)
{
    const fs::path journal = tmp / "journal";
    fs::create_directories(journal);
    fs::create_directories(tmp / "out");
    const pid_t child = ::fork();
    if (child == 0) {
        SetOutputJournalFolder(journal.string());
        CAtomicOutput out;
        out.Open((tmp / "out").string(), CAtomicOutput::Form::Hidden);
        ::_exit(0);  // as if killed: no destructor runs
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    writeFile("out/.pictavo-0123456789abcdef.park", "not ours");
    writeFile("out/visible.png", "a result");
    ASSERT_EQ(test::listFiles(tmp / "out").size(), 3u);

    SetOutputJournalFolder(journal.string());
    RemoveStaleOutputs(std::chrono::hours(1));
    EXPECT_EQ(test::listFiles(tmp / "out").size(), 3u) << "too young to remove";
    RemoveStaleOutputs(std::chrono::seconds(0));
    EXPECT_EQ(test::listFiles(tmp / "out"),
              (std::vector<std::string>{".pictavo-0123456789abcdef.park", "visible.png"}));
    EXPECT_TRUE(fs::is_empty(journal));
    SetOutputJournalFolder("");
}

} // namespace
} // namespace pictavo
