// Hand-off files on the real file system: format, round trip, rejected paths, name checks.
#include "app/HandOff.h"

#include "common/TestDirs.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace pictavo;
using pictavo::test::listFiles;
using pictavo::test::readFile;

namespace {

// Each test runs in a fresh temporary tree; `temp()` is the hand-off folder the code under test
// uses.
class HandOffTest : public pictavo::test::TempDirTest {
protected:
    fs::path temp() const { return dataDir() / "temp"; }

    // Writes raw bytes as a hand-off file, the way another writer would.
    fs::path plant(const std::string& name, const std::string& bytes)
    {
        // Creates the folder the way the writer does, so planted files sit in a folder the reader
        // accepts.
        EXPECT_TRUE(EnsureHandOffFolder());
        return writeFile("data/temp/" + name, bytes);
    }

    static std::string lines(const std::vector<std::string>& paths)
    {
        std::string out;
        for (const auto& p : paths)
            out += EncodeHandOffLine(p) + "\r\n";
        return out;
    }

    // Sixteen ASCII letters and digits, the shape IsHandOffName accepts.
    static constexpr const char* kName = "Ab3dEf6hIj9kLm0P";
};

TEST_F(HandOffTest, LineFormatIsBase64OfUtf16WithTerminator)
{
    // The expected strings are the writer's exact output; a change in byte order or terminator
    // fails here.
    EXPECT_EQ(EncodeHandOffLine("/a"), "LwBhAAAA");
    EXPECT_EQ(EncodeHandOffLine("/tmp/报告.pdf"), "LwB0AG0AcAAvAKViSlQuAHAAZABmAAAA");
    EXPECT_EQ(DecodeHandOffLine("LwB0AG0AcAAvAKViSlQuAHAAZABmAAAA"), "/tmp/报告.pdf");
}

TEST_F(HandOffTest, WrittenFileHasCrLfLinesAPrivateFolderAndARandomName)
{
    HandOffWriteResult w = WriteHandOffFile({"/a", "/tmp/报告.pdf"});
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_TRUE(IsHandOffName(w.name)) << w.name;
    EXPECT_EQ(readFile(temp() / w.name), "LwBhAAAA\r\nLwB0AG0AcAAvAKViSlQuAHAAZABmAAAA\r\n");
    // The folder is owner-only, whatever the process's umask would give.
    EXPECT_EQ(fs::status(temp()).permissions() & fs::perms::mask, fs::perms::owner_all);

    HandOffWriteResult second = WriteHandOffFile({"/a"});
    ASSERT_TRUE(second.ok());
    // Two writes give different names, so neither overwrites the other.
    EXPECT_NE(second.name, w.name);
}

TEST_F(HandOffTest, WriterNarrowsAnExistingFolderToOwnerOnly)
{
    fs::create_directories(temp());
    // Starts wide open, so the check shows the writer tightens an existing folder.
    fs::permissions(temp(), fs::perms::all);
    ASSERT_TRUE(WriteHandOffFile({"/a"}).ok());
    EXPECT_EQ(fs::status(temp()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(HandOffTest, RoundTripKeepsEveryPathAndDeletesTheFile)
{
    const std::vector<std::string> paths = {
        "/home/user/doc.pdf",   "/home/user/报告 2024/第一章.pdf", "/tmp/emoji 😀.png",
        "/tmp/e\xCC\x81t\xC3\xA9.jpg", "/tmp/line\nbreak.png", "/tmp/'quote\" & $x.pdf",
        "relative/a.pdf",
    };
    HandOffWriteResult w = WriteHandOffFile(paths);
    ASSERT_TRUE(w.ok()) << w.error;
    HandOffContents c = ReadHandOffFile(w.name);
    EXPECT_EQ(c.paths, paths);
    EXPECT_FALSE(c.NeedsReport());
    // Reading consumes the file.
    EXPECT_FALSE(fs::exists(temp() / w.name));
}

TEST_F(HandOffTest, DuplicatesAreLoadedOnceAndReported)
{
    HandOffWriteResult w = WriteHandOffFile({"/x/a.pdf", "/x/b.pdf", "/x/a.pdf", "/x/A.pdf", "/x/a.pdf"});
    ASSERT_TRUE(w.ok());
    HandOffContents c = ReadHandOffFile(w.name);
    // Only exact repeats count: "/x/A.pdf" differs in case and is kept, in first-seen order.
    EXPECT_EQ(c.paths, (std::vector<std::string>{"/x/a.pdf", "/x/b.pdf", "/x/A.pdf"}));
    ASSERT_EQ(c.rejected.size(), 1u);
    EXPECT_EQ(c.rejected[0].reason, "已存在重复文件");
    EXPECT_EQ(c.rejected[0].paths, (std::vector<std::string>{"/x/a.pdf", "/x/a.pdf"}));
    // Counts rejected paths, not groups: two extra copies of "/x/a.pdf".
    EXPECT_EQ(c.RejectedCount(), 2u);
}

// Paths are measured in UTF-16 units; only an existing path is refused for its length.
struct LengthCase {
    const char* label;
    std::size_t units;  // total length of the path in UTF-16 units
    bool chinese;       // fill the name with three-byte characters
    bool create;
    bool accepted;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.label; }

class HandOffLength : public HandOffTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(HandOffLength, RefusesExistingPathsOver200Units)
{
    // `tmp` is the test's root; the path is absolute.
    const std::string folder = (tmp / "in").string() + "/";
    fs::create_directories(folder);
    // The folder plus ".pdf" must leave room for at least one name character.
    ASSERT_LT(folder.size() + 4, GetParam().units);
    std::size_t fill = GetParam().units - folder.size() - 4; // ".pdf"
    std::string name;
    for (std::size_t i = 0; i < fill; ++i)
        name += GetParam().chinese ? "文" : "a";
    const std::string path = folder + name + ".pdf";
    if (GetParam().create)
        writeFile("in/" + name + ".pdf", "x");

    // A valid short path after the long one shows that only the long one is refused.
    HandOffWriteResult w = WriteHandOffFile({path, "/short.pdf"});
    ASSERT_TRUE(w.ok());
    HandOffContents c = ReadHandOffFile(w.name);
    if (GetParam().accepted) {
        EXPECT_EQ(c.paths, (std::vector<std::string>{path, "/short.pdf"}));
        EXPECT_FALSE(c.NeedsReport());
    } else {
        EXPECT_EQ(c.paths, std::vector<std::string>{"/short.pdf"});
        ASSERT_EQ(c.rejected.size(), 1u);
        EXPECT_EQ(c.rejected[0].reason, "不支持该文件格式");
        EXPECT_EQ(c.rejected[0].paths, std::vector<std::string>{path});
    }
}

// Exactly200 shows the limit is inclusive; Over200ButGone shows a missing path is not measured;
// ManyBytesFewUnits is over 200 bytes but within 200 units, since each 文 is three UTF-8 bytes and
// one UTF-16 unit.
const LengthCase kLengths[] = {
    {"Exactly200", 200, false, true, true},
    {"Over200", 201, false, true, false},
    {"Over200ButGone", 201, false, false, true},
    {"ManyBytesFewUnits", 110, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(All, HandOffLength, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return info.param.label; });

struct LayoutCase {
    const char* label;
    std::string bytes;
    std::vector<std::string> expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class HandOffLayout : public HandOffTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HandOffLayout, ReadsLinesAndDeletesFile)
{
    fs::path p = plant(kName, GetParam().bytes);
    HandOffContents c = ReadHandOffFile(kName);
    EXPECT_EQ(c.paths, GetParam().expected);
    // Blank or undecodable lines are dropped silently, never reported.
    EXPECT_FALSE(c.NeedsReport());
    EXPECT_FALSE(fs::exists(p));
}

const LayoutCase kLayouts[] = {
    {"ZeroBytes", "", {}},
    {"CrLf", "LwBhAAAA\r\n", {"/a"}},
    {"LfOnly", "LwBhAAAA\n", {"/a"}},
    {"NoFinalLineEnd", "LwBhAAAA\r\nLwBiAAAA", {"/a", "/b"}},
    {"BlankLines", "\r\n\r\nLwBhAAAA\r\n\r\n", {"/a"}},
    {"UndecodableLinesSkipped",
     "!!!!\r\n"                   // not Base64
     "LwBh\r\n"                   // no terminator
     "LwAAAGEAAAA=\r\n"           // NUL inside the path
     "AAA=\r\n"                   // empty path
     "ANgvAAAA\r\n"               // unpaired surrogate
     "LwBhAAA\r\n"                // bad length
     + std::string(70000, 'A') + "\r\n" // longer than any path
     "LwBiAAAA\r\n",
     {"/b"}},
};

INSTANTIATE_TEST_SUITE_P(All, HandOffLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.label; });

// ---- names and what may be touched ----

TEST_F(HandOffTest, ReaderNeverCreatesTheFolder)
{
    // A missing folder reads as nothing and deletes nothing.
    EXPECT_TRUE(ReadHandOffFile(kName).paths.empty());
    EXPECT_FALSE(DeleteHandOffFile(kName));
    EXPECT_FALSE(fs::exists(temp()));
}

struct BadNameCase {
    const char* label;
    std::string name;
    // What stands in the temp folder under a 16-character name before the call.
    enum { Nothing, Link, Folder } planted;
};
void PrintTo(const BadNameCase& c, std::ostream* os) { *os << c.label; }

class HandOffBadName : public HandOffTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(HandOffBadName, IsNeitherReadNorDeleted)
{
    ASSERT_TRUE(EnsureHandOffFolder());
    const std::string content = lines({"/secret.pdf"});
    // Sits outside the hand-off folder; "../x" would reach it if names were not checked.
    fs::path outside = writeFile("data/x", content);      // a sibling of temp, for "../x"
    writeFile("data/temp/" + std::string(15, 'a'), content); // a real file with a short name
    writeFile("data/temp/sub/" + std::string(16, 'b'), content);
    fs::path planted = temp() / GetParam().name;
    if (GetParam().planted == BadNameCase::Link)
        fs::create_symlink(outside, planted);
    if (GetParam().planted == BadNameCase::Folder)
        fs::create_directory(planted);

    // Link and Folder have valid names, so the refusal there comes from what stands on disk, not
    // from the name.
    EXPECT_EQ(IsHandOffName(GetParam().name), GetParam().planted != BadNameCase::Nothing);
    EXPECT_TRUE(ReadHandOffFile(GetParam().name).paths.empty());
    EXPECT_FALSE(DeleteHandOffFile(GetParam().name));
    // The planted files must survive unread and undeleted.
    EXPECT_EQ(readFile(outside), content);
    EXPECT_TRUE(fs::exists(temp() / std::string(15, 'a')));
    EXPECT_TRUE(fs::exists(temp() / "sub" / std::string(16, 'b')));
    if (GetParam().planted != BadNameCase::Nothing) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
    }
}

const BadNameCase kBadNames[] = {
    {"ParentFolder", "../x", BadNameCase::Nothing},
    {"Fifteen", std::string(15, 'a'), BadNameCase::Nothing},
    {"Seventeen", std::string(17, 'a'), BadNameCase::Nothing},
    {"Empty", "", BadNameCase::Nothing},
    {"SubPath", "sub/" + std::string(16, 'b'), BadNameCase::Nothing},
    {"DotInside", "abcdefghijklmno.", BadNameCase::Nothing},
    {"NonAscii", "abcdefghijklm\xC3\xA9", BadNameCase::Nothing},
    {"Link", "LinkLinkLinkLink", BadNameCase::Link},
    {"Folder", "DirDirDirDir1234", BadNameCase::Folder},
};

INSTANTIATE_TEST_SUITE_P(All, HandOffBadName, ::testing::ValuesIn(kBadNames),
                         [](const auto& info) { return info.param.label; });

TEST_F(HandOffTest, LinkedOrSharedFolderIsNotTrusted)
{
    const std::string content = lines({"/a"});
    fs::path elsewhere = tmp / "elsewhere";
    writeFile(std::string("elsewhere/") + kName, content);
    fs::create_directories(dataDir());
    // The hand-off folder is a link to another folder: reading must refuse it and writing must
    // fail.
    fs::create_directory_symlink(elsewhere, temp());
    EXPECT_TRUE(ReadHandOffFile(kName).paths.empty());
    EXPECT_TRUE(fs::exists(elsewhere / kName));
    EXPECT_FALSE(WriteHandOffFile({"/a"}).ok());

    fs::remove(temp());
    plant(kName, content);
    // A real folder others can write is refused too, and its file is kept.
    fs::permissions(temp(), fs::perms::owner_all | fs::perms::others_all);
    EXPECT_FALSE(DeleteHandOffFile(kName));
    EXPECT_TRUE(ReadHandOffFile(kName).paths.empty());
    EXPECT_TRUE(fs::exists(temp() / kName));
}

TEST_F(HandOffTest, DeleteRemovesOnlyAValidFile)
{
    plant(kName, lines({"/a"}));
    EXPECT_TRUE(DeleteHandOffFile(kName));
    EXPECT_FALSE(fs::exists(temp() / kName));
    // The second delete finds nothing and returns false.
    EXPECT_FALSE(DeleteHandOffFile(kName));
}

// ---- writer refusals ----

struct BadPathCase {
    const char* label;
    std::string path;
};
void PrintTo(const BadPathCase& c, std::ostream* os) { *os << c.label; }

class HandOffBadPath : public HandOffTest, public ::testing::WithParamInterface<BadPathCase> {};

TEST_P(HandOffBadPath, IsRefusedWithAReasonAndNothingIsWritten)
{
    // One bad path refuses the whole list, valid neighbours included.
    HandOffWriteResult w = WriteHandOffFile({"/fine.pdf", GetParam().path, "/also-fine.pdf"});
    EXPECT_EQ(w.status, HandOffWriteStatus::BadPath);
    EXPECT_EQ(w.error, "文件路径编码无效");
    EXPECT_EQ(w.refusedPath, GetParam().path);
    EXPECT_TRUE(w.name.empty());
    // Not even the folder is created.
    EXPECT_TRUE(listFiles(dataDir()).empty());
}

const BadPathCase kBadPaths[] = {
    {"Latin1Byte", "/tmp/caf\xE9.pdf"},
    {"StrayContinuation", "/tmp/\x80.pdf"},
    {"Overlong", "/tmp/\xC0\xAF.pdf"},
    {"Surrogate", "/tmp/\xED\xA0\x80.pdf"},
    {"Truncated", "/tmp/\xE6\x96"},
    {"Nul", std::string("/tmp/a\0b.pdf", 12)},
};

INSTANTIATE_TEST_SUITE_P(All, HandOffBadPath, ::testing::ValuesIn(kBadPaths),
                         [](const auto& info) { return info.param.label; });

TEST_F(HandOffTest, FolderThatCannotBeMadeIsReported)
{
    // A file named "data" blocks creating the folder beneath it.
    writeFile("data", "a file where the data folder should be");
    HandOffWriteResult w = WriteHandOffFile({"/a"});
    EXPECT_EQ(w.status, HandOffWriteStatus::FolderFailed);
}

} // namespace
