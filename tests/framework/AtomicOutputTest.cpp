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

// Sets the umask for a scope.
struct Umask {
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Only this user can open the file until it is named; then it has the bits asked for, or
// those of a new file.
TEST_P(AtomicOutputTest, PrivateUntilNamedThenAsOpenAsAsked)
{
    Umask umask(022);
    CAtomicOutput out = written("private");
    struct stat st {};
    ASSERT_EQ(::fstat(out.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    out.SetMode(0640);
    EXPECT_EQ(ModeOf(out.Commit("a", "png")), 0640u);
    out = written("plain");
    EXPECT_EQ(ModeOf(out.Commit("b", "png")), 0644u);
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

// The bits every source shares, less the umask, without execute bits; a source that cannot be
// looked at allows only the user.
TEST_F(TempDirTest, AnOutputIsAsOpenAsItsSourcesAllow)
{
    Umask umask(027);
    const std::pair<const char*, mode_t> files[] = {{"open", 0666}, {"group", 0640}, {"others", 0604}, {"run", 0755}};
    for (const auto& [name, mode] : files) {
        writeFile(name, "x");
        ASSERT_EQ(::chmod((tmp / name).c_str(), mode), 0);
    }
    const std::pair<std::vector<std::string>, mode_t> cases[] = {
        {{"open"}, 0640},
        {{"run"}, 0640},
        {{"group", "others"}, 0600},
        {{"open", "missing"}, 0600},
        {{}, 0640},
    };
    for (const auto& [names, expected] : cases) {
        std::vector<std::string> sources;
        for (const std::string& name : names)
            sources.push_back((tmp / name).string());
        EXPECT_EQ(OutputModeFor(sources), expected) << ::testing::PrintToString(names);
    }
}

// Another user must not add lines to the journal (they would delete this user's files): a
// start narrows its folder to this user alone, and passes over journal names that hold no
// process's number instead of ending.
TEST_F(TempDirTest, AStartMakesTheJournalPrivateAndPassesOverOddNames)
{
    const fs::path journal = dataDir() / "journal";
    fs::create_directories(journal);
    fs::permissions(journal, fs::perms::all, fs::perm_options::replace);
    writeFile("data/journal/outputs-99999999999999999999.journal", (tmp / "x").string() + "\n");
    EXPECT_NO_THROW(OpenOutputJournal(dataDir().string()));
    EXPECT_EQ(fs::status(journal).permissions(), fs::perms::owner_all);
    SetOutputJournalFolder("");
}

} // namespace
} // namespace pictavo
