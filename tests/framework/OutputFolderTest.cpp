#include "framework/Naming.h"

#include "FrameworkTestSupport.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::ScriptedAsk;
using test::SmallDisk;
using Choice = SUIShareCustom::Choice;

class OutputFolderTest : public test::TempDirTest {
protected:
    std::string dir(const std::string& name) const { return (tmp.path() / name).string(); }
    // A folder that can never be written, even by root: below a regular file.
    std::string unwritable()
    {
        writeFile("plain-file", "x");
        return dir("plain-file/out");
    }
    // A drive with room (the temporary folder's file system).
    std::string roomyDrive()
    {
        fs::create_directories(dir("drive"));
        return dir("drive");
    }
};

TEST_F(OutputFolderTest, WritableFolderWithRoomPassesSilently)
{
    ScriptedAsk ask(Choice::Cancel);
    const std::string folder = dir("new/out");
    EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {roomyDrive()}), folder);
    EXPECT_TRUE(ask.calls.empty());
    EXPECT_TRUE(fs::is_directory(folder));        // missing levels are made
    EXPECT_TRUE(fs::is_empty(folder));            // the write probe is gone
    EXPECT_EQ(CheckOutputFolder(folder + "/", kProductFolder, ask, {}), folder + "/");
}

TEST_F(OutputFolderTest, ProbeNeverTouchesTheUsersFiles)
{
    writeFile("out/test", "user data");
    ScriptedAsk ask(Choice::Cancel);
    EXPECT_EQ(CheckOutputFolder(dir("out"), kProductFolder, ask, {}), dir("out"));
    EXPECT_EQ(test::readFile(dir("out/test")), "user data");
}

TEST_F(OutputFolderTest, NotWritableProposesAnotherDrive)
{
    const std::string drive = roomyDrive();
    const std::string proposal = drive + "/" + kProductFolder;
    const std::pair<Choice, std::string> cases[] = {
        {Choice::UseProposal, proposal},
        {Choice::Cancel, ""},
    };
    const std::string folder = unwritable();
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
    writeFile("drive/Korvane/earlier.jpg", "x");
    ScriptedAsk ask(Choice::UseProposal);
    EXPECT_EQ(CheckOutputFolder(unwritable(), kProductFolder, ask, {drive}), drive + "/Korvane");
    EXPECT_TRUE(fs::exists(dir("drive/Korvane/earlier.jpg")));
}

TEST_F(OutputFolderTest, DrivesThatCannotHoldTheFolderAreSkipped)
{
    const std::string drive = roomyDrive();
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
        if (!disk.Mount(dir("small")))
            GTEST_SKIP() << "no permission to mount a small file system";
    }
    SmallDisk disk;
};

TEST_F(LowSpaceTest, ProposesADriveWithRoom)
{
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
        EXPECT_EQ(CheckOutputFolder(folder, kProductFolder, ask, {dir("small")}), expected);
        ASSERT_EQ(ask.calls.size(), 1u);
        EXPECT_EQ(ask.calls[0], (ScriptedAsk::Call{"LowSpace", ""}));
    }
    EXPECT_FALSE(fs::exists(dir("small/Korvane")));
}

TEST_F(OutputFolderTest, OutputDrivesAreHomeAndRealDisks)
{
    test::ScopedEnv home("HOME", dir(""));
    const std::vector<std::string> drives = ListOutputDrives();
    EXPECT_NE(std::find(drives.begin(), drives.end(), dir("")), drives.end());
    for (const std::string& drive : drives) {
        for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"})
            EXPECT_NE(drive.rfind(pseudo, 0), 0u) << drive;
    }
}

} // namespace
} // namespace pictavo
