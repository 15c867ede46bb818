/*
 * Tests CheckOutputFolder, which takes a chosen output folder, the product folder name, a question
 * callback and a list of candidate drives, and returns the folder to write to, or an empty string
 * when the answer is Cancel. Each case builds folders under the test's temporary folder and
 * scripts the answer through ScriptedAsk. It then checks the returned path and the recorded
 * questions, each of which names a reason and a proposed folder. Probing must leave the disk as
 * found: no leftover probe file, no user file changed, and no product folder left on a drive that
 * was only tested. LowSpaceTest mounts a small file system to reach the low-space question, and
 * the last test checks ListOutputDrives against HOME and the pseudo file systems.
 */
#include "framework/Naming.h"

#include "FrameworkTestSupport.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::ScriptedAsk;
using test::SmallDisk;
using Choice = SUIShareCustom::Choice;

class OutputFolderTest : public test::TempDirTest {
protected:
    // Joins a name to the temporary folder. dir("") yields the temporary folder itself ending in a
    // separator, and the drive-list test relies on that exact spelling.
    std::string dir(const std::string& name) const { return (tmp.path() / name).string(); }
    // A folder that can never be written, even by root: below a regular file.
    std::string unwritable()
    {
        writeFile("plain-file", "x");
        // Making out would need plain-file to be a folder, so creating it fails whatever the
        // permissions. Calling this twice only rewrites the file.
        return dir("plain-file/out");
    }
    // A drive with room (the temporary folder's file system).
    std::string roomyDrive()
    {
        // create_directories succeeds on an existing folder, so a test may call this more than
        // once.
        fs::create_directories(dir("drive"));
        return dir("drive");
    }
};

TEST_F(OutputFolderTest, WritableFolderWithRoomPassesSilently)
{
    ScriptedAsk ask(Choice::Cancel);
    const std::string folder = dir("new/out");
    // No question is recorded on the fast path: the folder is writable and has room, so it comes
    // back unchanged without asking.
    EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {roomyDrive()}), folder);
    EXPECT_TRUE(ask.calls.empty());
    EXPECT_TRUE(fs::is_directory(folder));        // missing levels are made
    EXPECT_TRUE(fs::is_empty(folder));            // the write probe is gone
    // Second call with a trailing slash and no drives. The folder now exists, and the result keeps
    // the caller's spelling, slash included.
    EXPECT_EQ(CheckOutputFolder(folder + "/", kProductFolder, ask, {}), folder + "/");
}

TEST_F(OutputFolderTest, ProbeNeverTouchesTheUsersFiles)
{
    // The folder already holds a file named test, and the check must leave its contents as they
    // were.
    writeFile("out/test", "user data");
    ScriptedAsk ask(Choice::Cancel);
    EXPECT_EQ(CheckOutputFolder(dir("out"), kProductFolder, ask, {}), dir("out"));
    EXPECT_EQ(test::readFile(dir("out/test")), "user data");
}

TEST_F(OutputFolderTest, NotWritableProposesAnotherDrive)
{
    const std::string drive = roomyDrive();
    // The proposal is the product folder on the offered drive. The question carries it even when
    // the answer is Cancel.
    const std::string proposal = drive + "/" + kProductFolder;
    const std::pair<Choice, std::string> cases[] = {
        {Choice::UseProposal, proposal},
        {Choice::Cancel, ""},
    };
    const std::string folder = unwritable();
    // Every round reuses the same unwritable folder and drive, so each later round also proves the
    // earlier one left no proposal folder behind.
    for (const auto& [answer, expected] : cases) {
        ScriptedAsk ask(answer);
        EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {drive}), expected);
        ASSERT_EQ(ask.calls.size(), 1u);
        EXPECT_EQ(ask.calls[0], (ScriptedAsk::Call{"NotWritable", proposal}));
        EXPECT_FALSE(fs::exists(proposal)); // the probe of the drive leaves nothing behind
    }
}

TEST_F(OutputFolderTest, ExistingProductFolderOnTheDriveIsKept)
{
    const std::string drive = roomyDrive();
    // A product folder that already holds a file is proposed as it is, and its contents stay.
    writeFile("drive/Korvane/earlier.jpg", "x");
    ScriptedAsk ask(Choice::UseProposal);
    EXPECT_EQ(CheckOutputFolder(unwritable(), kProductFolder, ask, {drive}), drive + "/Korvane");
    EXPECT_TRUE(fs::exists(dir("drive/Korvane/earlier.jpg")));
}

// The product folder found on a drive is taken only when it is a real folder of ours; the
// probe of a drive removes only the empty folder it made itself.
TEST_F(OutputFolderTest, ADrivesFolderIsOursOrSkipped)
{
    // make prepares the product folder path, possibly as a link to elsewhere. taken says whether
    // that folder should be returned.
    struct Case {
        const char* name;
        void (*make)(const fs::path& folder, const fs::path& elsewhere);
        bool taken;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, true},
        {"ours, with files", [](const fs::path& f, const fs::path&) {
             fs::create_directories(f);
             std::FILE* file = std::fopen((f / "earlier.jpg").c_str(), "w");
             std::fclose(file);
         }, true},
        {"a link to a folder", [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e, f); }, false},
        {"another user's", [](const fs::path& f, const fs::path&) {
             fs::create_directories(f);
             (void)!::chown(f.c_str(), 65534, 65534);
         }, false},
    };
    writeFile("elsewhere/keep.txt", "not ours");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Each case gets a fresh drive, so what one case leaves cannot change the next.
        const std::string drive = dir("drive" + std::to_string(n++));
        fs::create_directories(drive);
        const fs::path product = fs::path(drive) / kProductFolder;
        c.make(product, tmp.path() / "elsewhere");
        // symlink_status does not follow a link, so a link counts as existing in its own right.
        // The check after the call compares against this.
        const bool existed = fs::exists(fs::symlink_status(product));
        ScriptedAsk ask(Choice::UseProposal);
        // When the drive's folder is refused, the result is empty even though the scripted answer
        // is UseProposal.
        EXPECT_EQ(CheckOutputFolder(unwritable(), kProductFolder, ask, {drive}), c.taken ? product.string() : "");
        EXPECT_EQ(fs::exists(fs::symlink_status(product)), existed); // made and removed, or left as found
    }
    // The link case must neither write into nor delete from the link's target.
    EXPECT_EQ(test::readFile(dir("elsewhere/keep.txt")), "not ours");
}

// Someone fills the product folder while the probe has it: their file stays.
TEST_F(OutputFolderTest, TheProbeRemovesOnlyWhatItMade)
{
    const std::string drive = roomyDrive();
    const fs::path product = fs::path(drive) / kProductFolder;
    const std::string theirs = (product / "theirs.jpg").string();
    // stop ends the other thread. placed counts the files that thread managed to create.
    std::atomic<bool> stop{false};
    std::atomic<int> placed{0};
    // Placing and counting happen under the lock the cleanup takes, so a file the cleanup
    // removed is never counted as one the probe lost.
    std::mutex placing;
    // A second writer races the probe. It creates theirs.jpg exclusively, which can only succeed
    // while the product folder exists, so any file it places lands in the folder the probe made or
    // keeps.
    std::thread other([&] {
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> hold(placing);
                const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    ++placed;
                }
            }
            std::this_thread::yield();
            // Spin until the main loop removes the file, so at most one of their files exists at a
            // time.
            while (!stop.load() && fs::exists(theirs)) {
            }
        }
    });
    int lost = 0;
    int raced = 0; // probes during which their file was placed
    // Up to 3000 rounds, stopping early once 20 rounds have seen a placement during the probe.
    for (int i = 0; i < 3000 && raced < 20; ++i) {
        const int before = placed.load();
        ScriptedAsk ask(Choice::UseProposal);
        CheckOutputFolder(unwritable(), kProductFolder, ask, {drive});
        // A rise in placed means a file was created since this probe began. If that file is gone
        // now, the probe's cleanup removed it.
        if (placed.load() > before) {
            ++raced;
            if (!fs::exists(theirs))
                ++lost;
        }
        // Clearing under the lock keeps the other thread from placing a file between the two
        // removes. Removing product then succeeds because it is empty, and the error_code
        // overloads keep missing entries from throwing.
        std::lock_guard<std::mutex> hold(placing);
        std::error_code ec;
        fs::remove(theirs, ec);
        fs::remove(product, ec);
    }
    stop.store(true);
    other.join();
    // raced above zero shows the interleaving really happened; without it, a lost count of zero
    // would prove nothing.
    EXPECT_GT(raced, 0) << "their file never came while the probe had the folder";
    EXPECT_EQ(lost, 0);
}

TEST_F(OutputFolderTest, DrivesThatCannotHoldTheFolderAreSkipped)
{
    const std::string drive = roomyDrive();
    // A plain file where the product folder would go makes the first drive unusable, so the second
    // drive is proposed.
    writeFile("blocked/Korvane", "a file where the folder would go");
    ScriptedAsk ask(Choice::UseProposal);
    EXPECT_EQ(CheckOutputFolder(unwritable(), kProductFolder, ask, {dir("blocked"), drive}),
              drive + "/Korvane");
}

class LowSpaceTest : public OutputFolderTest {
protected:
    void SetUp() override
    {
        OutputFolderTest::SetUp();
        // Mounting needs privileges. Without them every LowSpace test is skipped rather than
        // failed.
        if (!disk.Mount(dir("small")))
            GTEST_SKIP() << "no permission to mount a small file system";
    }
    SmallDisk disk;
};

TEST_F(LowSpaceTest, ProposesADriveWithRoom)
{
    // The folder lies under the small mount, which is what leads to the low-space question.
    const std::string folder = dir("small/out");
    const std::string drive = roomyDrive();
    const std::string proposal = drive + "/" + kProductFolder;
    const std::pair<Choice, std::string> cases[] = {
        {Choice::Continue, folder},
        {Choice::UseProposal, proposal},
        {Choice::Cancel, ""},
    };
    for (const auto& [answer, expected] : cases) {
        ScriptedAsk ask(answer);
        // Continue keeps the original folder, UseProposal switches to the roomy drive, and Cancel
        // gives an empty string. Each asks exactly once with the reason LowSpace.
        EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {drive}), expected);
        ASSERT_EQ(ask.calls.size(), 1u);
        EXPECT_EQ(ask.calls[0], (ScriptedAsk::Call{"LowSpace", proposal}));
    }
}

TEST_F(LowSpaceTest, NoDriveWithRoomAsksWithoutProposal)
{
    const std::string folder = dir("small/out");
    const std::pair<Choice, std::string> cases[] = {
        {Choice::Continue, folder},
        {Choice::Cancel, ""},
    };
    for (const auto& [answer, expected] : cases) {
        ScriptedAsk ask(answer);
        // The only drive offered is the small one itself, so there is no proposal and the question
        // carries an empty path.
        EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {dir("small")}), expected);
        ASSERT_EQ(ask.calls.size(), 1u);
        EXPECT_EQ(ask.calls[0], (ScriptedAsk::Call{"LowSpace", ""}));
    }
    // Probing the small drive must leave no product folder on it.
    EXPECT_FALSE(fs::exists(dir("small/Korvane")));
}

TEST_F(OutputFolderTest, OutputDrivesAreHomeAndRealDisks)
{
    // HOME points at the temporary folder in the slash-ended spelling, and the list must contain
    // exactly that string.
    test::ScopedEnv home("HOME", dir(""));
    const std::vector<std::string> drives = ListOutputDrives();
    EXPECT_NE(std::find(drives.begin(), drives.end(), dir("")), drives.end());
    for (const std::string& drive : drives) {
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"})
            EXPECT_NE(drive.rfind(pseudo, 0), 0u) << drive;
    }
}

} // namespace
} // namespace pictavo
