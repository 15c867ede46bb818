// Private folders, and the folders of their own that processes sharing the data folder's
// "temp" work in. Other processes are real: forked children.
#include "framework/Naming.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

class PrivateFolderTest : public test::TempDirTest {
protected:
    std::string shared() const { return (tmp.path() / "data" / "temp").string(); }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // A pid that no process has now.
    static pid_t DeadPid()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        int st = 0;
        ::waitpid(pid, &st, 0);
        return pid;
    }
    static void MakeOld(const std::string& path)
    {
        const timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ::utimes(path.c_str(), old);
    }
};

TEST_F(PrivateFolderTest, OnlyARealFolderOfOursIsPrivate)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& elsewhere);
        bool ok;
    };
    const Case cases[] = {
        {"missing, parents too", [](const std::string&, const std::string&) {}, true},
        {"ours, open to all", [](const std::string& p, const std::string&) {
             fs::create_directories(p);
             ::chmod(p.c_str(), 0777);
         }, true},
        {"a link to a folder of ours", [](const std::string& p, const std::string& e) {
             fs::create_directories(FolderOf(p));
             fs::create_symlink(e, p);
         }, false},
        {"a file", [](const std::string& p, const std::string&) {
             fs::create_directories(FolderOf(p));
             std::FILE* f = std::fopen(p.c_str(), "w");
             std::fclose(f);
         }, false},
        {"another user's", [](const std::string& p, const std::string&) {
             fs::create_directories(p);
             ::chmod(p.c_str(), 0777);
             (void)!::chown(p.c_str(), 65534, 65534);
         }, false},
    };
    const std::string elsewhere = (tmp.path() / "elsewhere").string();
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (tmp.path() / std::to_string(n++) / "a" / "private").string();
        c.make(path, elsewhere);
        const bool another = std::string(c.name) == "another user's";
        if (another && ::geteuid() != 0)
            continue; // only root can give a folder away
        EXPECT_EQ(EnsurePrivateFolder(path), c.ok);
        if (c.ok) {
            EXPECT_EQ(ModeOf(path), 0700u);
        } else if (another) {
            EXPECT_EQ(ModeOf(path), 0777u); // not narrowed: not ours to change
        }
    }
    EXPECT_EQ(ModeOf(elsewhere), 0755u); // the link's target is left alone
}

TEST_F(PrivateFolderTest, AProcessKeepsOneFolderOfItsOwn)
{
    ASSERT_TRUE(EnsurePrivateFolder(shared()));
    const std::string own = ProcessTempFolder(shared());
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(FolderOf(own), shared() + "/");
    EXPECT_EQ(FileNameOf(own).rfind(std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(FileNameOf(own).size(), std::to_string(::getpid()).size() + 17);
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_EQ(ProcessTempFolder(shared()), own);

    fs::remove_all(own); // taken away: the next use makes a new one
    const std::string again = ProcessTempFolder(shared());
    EXPECT_NE(again, own);
    EXPECT_TRUE(fs::is_directory(again));
    RemoveProcessTempFolder(shared());
    EXPECT_FALSE(fs::exists(again));

    // A shared folder that is a link is not used.
    const std::string link = (tmp.path() / "linked-temp").string();
    fs::create_symlink(shared(), link);
    EXPECT_EQ(ProcessTempFolder(link), "");
}

// Two processes share one data folder: closing the window in one clears what is its own and
// what processes now gone left, never the folder of the other, which goes when it exits.
TEST_F(PrivateFolderTest, ClosingOneProcessLeavesTheOthersFolder)
{
    ASSERT_TRUE(EnsurePrivateFolder(shared()));
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other process: a file in its folder, then wait, then exit normally.
        const std::string folder = ProcessTempFolder(shared());
        std::FILE* f = std::fopen((folder + "/list.txt").c_str(), "w");
        const bool made = f != nullptr;
        if (f)
            std::fclose(f);
        const std::string name = made ? FileNameOf(folder) : std::string();
        (void)!::write(ready[1], name.data(), name.size());
        ::close(ready[1]);
        char c;
        (void)!::read(go[0], &c, 1);
        std::exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char name[64] = {};
    ASSERT_GT(::read(ready[0], name, sizeof name - 1), 0);
    ::close(ready[0]);
    const std::string othersFolder = shared() + "/" + name;

    const std::string own = ProcessTempFolder(shared());
    writeFile("data/temp/" + FileNameOf(own) + "/picture.jpg", "prepared");
    const std::string dead = std::to_string(DeadPid());
    const std::string stale = shared() + "/" + dead + "-AAAAAAAAAAAAAAAA";
    writeFile("data/temp/" + dead + "-AAAAAAAAAAAAAAAA/left.txt", "left behind");
    MakeOld(stale);
    const std::string young = shared() + "/" + dead + "-BBBBBBBBBBBBBBBB";
    fs::create_directories(young); // its process may run in another pid namespace
    writeFile("data/temp/handoff1234567890AB", "hand-off lines");
    fs::create_directories(tmp.path() / "outside");
    writeFile("outside/keep.txt", "not ours");
    fs::create_symlink(tmp.path() / "outside", shared() + "/" + std::to_string(DeadPid()) + "-CCCCCCCCCCCCCCCC");
    fs::create_directories(shared() + "/unknown");

    ClearSharedTempFolder(shared());

    EXPECT_TRUE(fs::exists(othersFolder + "/list.txt"));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(shared() + "/handoff1234567890AB"));
    EXPECT_EQ(test::readFile(tmp.path() / "outside/keep.txt"), "not ours");
    EXPECT_TRUE(fs::exists(shared() + "/unknown"));

    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    int st = 0;
    ASSERT_EQ(::waitpid(other, &st, 0), other);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_FALSE(fs::exists(othersFolder)); // removed when it exited
}

} // namespace
} // namespace pictavo
