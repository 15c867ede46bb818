/*
 * Tests the path and file helpers: splitting a path into folder, name, title and extension;
 * formatting sizes; reserving a unique file name; making a folder for a name; creating and
 * deleting folder trees; and removing magick- temporaries. Fixture tests work inside a temporary
 * directory, and dir() maps a relative name into it. Most tests are tables of cases checked in a
 * loop, with the case named in the failure message.
 */
#include "framework/Naming.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

using test::TempDirTest;

class NamingTest : public TempDirTest {
protected:
    std::string dir(const std::string& name = "") const { return (tmp.path() / name).string(); }
    void touch(const std::string& name) const { writeFile(name, ""); }
};

// The title and extension split at the last dot, so a.tar.gz has the extension gz. A space after
// the dot means there is no extension. A leading-dot name has an empty title, and a path ending in
// a slash yields four empty parts.
TEST(PathParts, SplitsAsFileManagersDo)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* title;
        const char* ext;
    };
    const Case cases[] = {
        {"/in/report.pdf", "/in/", "report.pdf", "report", "pdf"},
        {"/in/archive.tar.gz", "/in/", "archive.tar.gz", "archive.tar", "gz"},
        {"/in/notes..pdf", "/in/", "notes..pdf", "notes.", "pdf"},
        {"/in/my file.PDF", "/in/", "my file.PDF", "my file", "PDF"},
        {"/in/a.b c", "/in/", "a.b c", "a.b c", ""}, // a space after the dot: no extension
        {"/in/README", "/in/", "README", "README", ""},
        {"/in.d/README", "/in.d/", "README", "README", ""},
        {"/in/", "", "", "", ""},
        {"plain.jpg", "", "plain.jpg", "plain", "jpg"},
        {"/in/.hidden", "/in/", ".hidden", "", "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(TitleOf(c.path), c.title);
        EXPECT_EQ(ExtensionOf(c.path), c.ext);
    }
}

// Units step by 1024, and the tenth digit is cut, not rounded. For example, 1048575 / 1024 =
// 1023.999 shows as 1023.9, not 1024.0.
TEST(FormatFileSize, OneTenthDigitAndUnit)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0 B"},
        {1000, "1000.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1023.9 KB"},
        {5ull << 20, "5.0 MB"},
        {3ull << 30, "3.0 GB"},
        {2048ull << 30, "2048.0 GB"}, // GB is the largest unit
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatFileSize(bytes), text) << bytes;
}

// A missing path and a directory both report 0.
TEST_F(NamingTest, FileSizeOfFilesOnly)
{
    writeFile("five.bin", "12345");
    EXPECT_EQ(FileSizeOf(dir("five.bin")), 5u);
    EXPECT_EQ(FileSizeOf(dir("missing.bin")), 0u);
    EXPECT_EQ(FileSizeOf(dir()), 0u);
}

// Suffixes count up from (1) past names already taken, and each call creates an empty file. The
// third call gets (3) because the second call's (2) now exists; a trailing slash on the folder
// changes nothing.
TEST_F(NamingTest, MakeUniqueFileSkipsTakenNames)
{
    touch("out/1.jpg");
    touch("out/1(1).jpg");
    const std::string made = MakeUniqueFile(dir("out"), "1", "jpg");
    EXPECT_EQ(made, dir("out/1(2).jpg"));
    ASSERT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(fs::file_size(made), 0u); // an empty reservation
    EXPECT_EQ(MakeUniqueFile(dir("out") + "/", "1", "jpg"), dir("out/1(3).jpg"));
}

// A folder and a dangling symlink both count as taken. The link's target is never created, so the
// link was not followed.
TEST_F(NamingTest, MakeUniqueFileNeverUsesWhatIsInTheWay)
{
    fs::create_directories(dir("out/a.png"));                      // a folder of that name
    fs::create_symlink(dir("elsewhere.png"), dir("out/a(1).png")); // a dangling link
    EXPECT_EQ(MakeUniqueFile(dir("out"), "a", "png"), dir("out/a(2).png"));
    EXPECT_FALSE(fs::exists(dir("elsewhere.png"))); // the link was not followed
}

// 252 stem bytes plus ".jpg" make 256, one over the 255-byte name limit. A stem that climbs out of
// the folder is refused without creating the file outside it.
TEST_F(NamingTest, MakeUniqueFileRefusesWhatCannotBeMade)
{
    fs::create_directories(dir("out"));
    touch("blocker");
    struct Case {
        const char* what;
        std::string folder;
        std::string stem;
        std::string ext;
    };
    const Case cases[] = {
        {"name of 256 bytes", dir("out"), std::string(252, 'n'), "jpg"},
        {"stem reaching into another folder", dir("out"), "../escape", "jpg"},
        {"missing folder", dir("nowhere"), "a", "jpg"},
        {"folder is a file", dir("blocker"), "a", "jpg"},
        {"nothing to name", dir("out"), "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeUniqueFile(c.folder, c.stem, c.ext), "") << c.what;
    EXPECT_FALSE(fs::exists(dir("escape.jpg")));
}

// The first name is exactly 255 bytes and fits. The next would need "(1)", reaching 258, so an
// empty string is returned rather than a shortened name.
TEST_F(NamingTest, MakeUniqueFileStopsWhenTheSuffixBreaksTheNameLimit)
{
    fs::create_directories(dir("out"));
    const std::string stem(251, 's'); // stem.jpg is exactly 255 bytes
    const std::string first = MakeUniqueFile(dir("out"), stem, "jpg");
    EXPECT_EQ(first, dir("out/" + stem + ".jpg"));
    EXPECT_EQ(MakeUniqueFile(dir("out"), stem, "jpg"), ""); // stem(1).jpg would be 258
}

TEST_F(NamingTest, MakeUniqueFileStopsAtThePathLimit)
{
    // Nest folders until the next name would make the whole path 4096 bytes or longer.
    std::string folder = dir();
    const std::string level(200, 'd');
    // Nesting continues while one more level and a short name would still stay under
    // kMaxPathBytes.
    while (folder.size() + 1 + level.size() + 1 + 5 < kMaxPathBytes) {
        folder += "/" + level;
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    }
    // The name gets the bytes left after the folder and its slash, minus one, so the full path is
    // kMaxPathBytes - 1 bytes long. One extra stem byte reaches the limit and must fail.
    const std::size_t room = kMaxPathBytes - 1 - folder.size() - 1; // bytes left for the name
    const std::string fits(room - 4, 'f');                        // fits + ".jpg" ends at 4095
    EXPECT_EQ(MakeUniqueFile(folder, fits, "jpg"), folder + "/" + fits + ".jpg");
    EXPECT_EQ(MakeUniqueFile(folder, fits + "x", "jpg"), "");
}

// With 4 threads making 40 names each, 160 distinct non-empty names show that no two reservations
// received the same file.
TEST_F(NamingTest, ConcurrentReservationsNeverShareAName)
{
    fs::create_directories(dir("out"));
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(MakeUniqueFile(dir("out"), "page", "png"));
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> names;
    for (const auto& list : made) {
        for (const auto& name : list) {
            EXPECT_FALSE(name.empty());
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kEach));
}

// A file in the way is stepped around with suffixes starting at (0), unlike MakeUniqueFile's (1).
// An existing folder is returned as is, with its contents kept, and a missing parent gives an
// empty string.
TEST_F(NamingTest, MakeFolderForNameStepsAroundFiles)
{
    touch("out/a");
    EXPECT_EQ(MakeFolderForName(dir("out/a")), dir("out/a(0)/"));
    EXPECT_TRUE(fs::is_directory(dir("out/a(0)")));
    touch("out/b");
    touch("out/b(0)");
    EXPECT_EQ(MakeFolderForName(dir("out/b") + "/"), dir("out/b(1)/"));
    fs::create_directories(dir("out/c"));
    writeFile("out/c/kept.txt", "x");
    EXPECT_EQ(MakeFolderForName(dir("out/c")), dir("out/c/")); // an existing folder is reused
    EXPECT_TRUE(fs::exists(dir("out/c/kept.txt")));
    EXPECT_EQ(MakeFolderForName(dir("missing/parent/d")), "");
}

// Each case checks both the return value and whether a directory now exists. Trailing dots and
// spaces stay in the name, and notes. is not renamed.
TEST_F(NamingTest, CreateFolderTreeMakesEveryLevel)
{
    struct Case {
        const char* what;
        std::string path;
        bool ok;
    };
    touch("file");
    const Case cases[] = {
        {"deep", dir("a/b/c/d"), true},
        {"trailing slash", dir("e/f/"), true},
        {"doubled slashes", dir("g//h"), true},
        {"trailing dot kept", dir("notes."), true},
        {"trailing space kept", dir("trail "), true},
        {"existing", dir("a/b"), true},
        {"below a file", dir("file/sub"), false},
        {"a file of that name", dir("file"), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFolderTree(c.path), c.ok) << c.what;
        EXPECT_EQ(fs::is_directory(c.path), c.ok) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(dir("notes.")));
    EXPECT_FALSE(fs::exists(dir("notes(1)")));
}

// Six threads race to create the shared x/y/z levels under two different leaves, and every call
// must still succeed.
TEST_F(NamingTest, OverlappingTreesFromSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] { ok[t] = CreateFolderTree(dir("x/y/z/" + std::to_string(t % 2) + "/w")); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(ok[t]) << t;
}

// The tree and the link inside it are removed while the link's target survives. A second call on
// the now-missing folder returns false.
TEST_F(NamingTest, DeleteFolderTreeRemovesLinksNotTargets)
{
    writeFile("keep/precious.txt", "x");
    writeFile("gone/a/b/file.txt", "x");
    fs::create_symlink(dir("keep"), dir("gone/a/link"));
    EXPECT_TRUE(DeleteFolderTree(dir("gone")));
    EXPECT_FALSE(fs::exists(dir("gone")));
    EXPECT_TRUE(fs::exists(dir("keep/precious.txt")));
    EXPECT_FALSE(DeleteFolderTree(dir("gone")));
}

// Only the regular files whose names begin with magick- disappear from the listing. The magick-
// folder, the link's target, and names that merely contain magick stay.
TEST_F(NamingTest, CleanMagickTempKeepsEverythingElse)
{
    writeFile("t/magick-123", "x");
    writeFile("t/magick-abc.tmp", "x");
    writeFile("t/other", "x");
    writeFile("t/xmagick-1", "x");
    fs::create_directories(dir("t/magick-folder"));
    writeFile("target", "x");
    fs::create_symlink(dir("target"), dir("t/magick-link"));
    CleanMagickTemp(dir("t"));
    EXPECT_EQ(test::listFiles(dir("t")), (std::vector<std::string>{"other", "xmagick-1"}));
    EXPECT_TRUE(fs::is_directory(dir("t/magick-folder")));
    EXPECT_TRUE(fs::exists(dir("target")));
}

} // namespace
} // namespace pictavo
