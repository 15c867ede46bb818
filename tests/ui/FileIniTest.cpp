// CFileIni against real files: encodings, profile matching rules, truncation, safe writes.
#include "ui/settings/CFileIni.h"

#include "common/TestDirs.h"

#include <sys/stat.h>

#include <climits>
#include <latch>
#include <thread>

namespace fs = std::filesystem;
using namespace pictavo;
using pictavo::test::listFiles;
using pictavo::test::readFile;

namespace {

// Each UTF-16 code unit is written low byte first, optionally after the FF FE mark. A surrogate
// pair is already two units in the u16string, so it comes out as four bytes.
std::string utf16le(std::u16string_view text, bool bom = true)
{
    std::string out = bom ? "\xFF\xFE" : "";
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

class FileIniTest : public pictavo::test::TempDirTest {
protected:
    // Writes settings.ini into the temporary folder and returns its path.
    fs::path ini(const std::string& bytes) { return writeFile("settings.ini", bytes); }
};

// ---- encodings ----

struct EncodingCase {
    const char* label;
    std::string bytes;
    std::string expectedName; // value of [Out] Name
    std::string prefix;       // bytes a rewritten file must start with
};
// Makes gtest print the label instead of the raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

class FileIniEncoding : public FileIniTest, public ::testing::WithParamInterface<EncodingCase> {};

// Every file holds Name and Level=42 in one encoding. The prefix gives the bytes a rewrite must
// begin with, so the mark or the leading lines survive.
const EncodingCase kEncodings[] = {
    {"Utf16LeBom", utf16le(u"[Out]\r\nName=输出目录\r\nLevel=42\r\n"), "输出目录", "\xFF\xFE[\0"},
    {"Utf8Bom", "\xEF\xBB\xBF[Out]\r\nName=输出目录\r\nLevel=42\r\n", "输出目录", "\xEF\xBB\xBF["},
    {"Utf8", "[Out]\nName=输出目录\nLevel=42\n", "输出目录", "[Out]\nName"},
    {"Ascii", "[Out]\r\nName=plain\r\nLevel=42\r\n", "plain", "[Out]\r\nName"},
    {"Latin1", "; caf\xE9\r\n[Out]\r\nName=caf\xE9\r\nLevel=42\r\n", "café", "; caf\xE9\r\n[Out]"},
};

TEST_P(FileIniEncoding, ReadsValues)
{
    CFileIni f(ini(GetParam().bytes), "Out");
    EXPECT_EQ(f.GetString("Name", "-"), GetParam().expectedName);
    EXPECT_EQ(f.GetInt("Level", 0), 42);
}

// Replacing Level and appending Added must leave the encoding unchanged. This is checked by the
// leading bytes and by reading all three values back through the same object.
TEST_P(FileIniEncoding, WriteKeepsEncodingAndOtherLines)
{
    fs::path p = ini(GetParam().bytes);
    CFileIni f(p, "Out");
    ASSERT_TRUE(f.WriteInt("Level", 7));
    ASSERT_TRUE(f.WriteInt("Added", 3));
    std::string bytes = readFile(p);
    EXPECT_TRUE(bytes.starts_with(std::string_view(GetParam().prefix.data(), GetParam().prefix.size())));
    EXPECT_EQ(f.GetString("Name", "-"), GetParam().expectedName);
    EXPECT_EQ(f.GetInt("Level", 0), 7);
    EXPECT_EQ(f.GetInt("Added", 0), 3);
}

INSTANTIATE_TEST_SUITE_P(All, FileIniEncoding, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return info.param.label; });

// The file has no mark and is not valid UTF-8, so it is treated as one byte per character. A value
// with characters beyond that encoding is refused, and the file stays byte for byte as it was.
TEST_F(FileIniTest, OneByteFileRefusesValueItCannotHold)
{
    const std::string latin1 = "[Out]\r\nName=caf\xE9\r\n";
    fs::path p = ini(latin1);
    CFileIni f(p, "Out");
    EXPECT_FALSE(f.WriteString("Folder", "/home/用户"));
    EXPECT_EQ(readFile(p), latin1);
}

// Sections and keys outside ASCII are matched in a UTF-16 file. A rewrite keeps CRLF endings and
// the encoding exactly.
TEST_F(FileIniTest, NonAsciiKeysAndSectionsInUtf16File)
{
    fs::path p = ini(utf16le(u"[输出]\r\n目录=/数据\r\n"));
    CFileIni f(p, "输出");
    EXPECT_EQ(f.GetString("目录", ""), "/数据");
    ASSERT_TRUE(f.WriteString("目录", "/新"));
    EXPECT_EQ(readFile(p), utf16le(u"[输出]\r\n目录=/新\r\n"));
}

// ---- Open ----

TEST_F(FileIniTest, OpenCreatesFileWithOnlyByteOrderMark)
{
    // Open makes the missing folder and a file holding only the mark, and returns 0. The second
    // Open returns 1 because the file now exists.
    fs::path p = tmp / "module-pdf2image/config.ini";
    CFileIni f;
    EXPECT_EQ(f.Open(p), 0);
    EXPECT_EQ(readFile(p), "\xFF\xFE");
    EXPECT_EQ(f.Path(), p);

    EXPECT_FALSE(f.WriteBool("k", true)); // no section chosen yet
    f.SetSection("S");
    ASSERT_TRUE(f.WriteBool("k", true));
    CFileIni again;
    EXPECT_EQ(again.Open(p), 1);
    EXPECT_EQ(readFile(p), utf16le(u"[S]\r\nk=1\r\n"));
}

// When a regular file stands where a folder is needed, Open returns neither 0 nor 1. Afterwards
// reads give their defaults and writes fail.
TEST_F(FileIniTest, OpenReportsErrorWhenFileCannotBeMade)
{
    writeFile("blocker", "x"); // a file where a folder is needed
    CFileIni f;
    int rc = f.Open(tmp / "blocker/config.ini");
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, 1);
    f.SetSection("S");
    EXPECT_EQ(f.GetInt("k", 9), 9);
    EXPECT_FALSE(f.WriteInt("k", 1));
}

// An empty file reads as having no keys, and GetBool without a default gives true. The first write
// makes the file UTF-16 with CRLF endings.
TEST_F(FileIniTest, EmptyFileGetsUtf16OnFirstWrite)
{
    fs::path p = ini("");
    CFileIni f(p, "PUBLIC");
    EXPECT_TRUE(f.GetBool("doneCreatDir"));
    ASSERT_TRUE(f.WriteBool("doneCreatDir", false));
    EXPECT_EQ(readFile(p), utf16le(u"[PUBLIC]\r\ndoneCreatDir=0\r\n"));
}

// ---- matching rules ----

struct LookupCase {
    const char* section;
    const char* key;
    const char* expected;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.section << "/" << c.key; }

class FileIniLookup : public FileIniTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(FileIniLookup, Finds)
{
    // The text covers a key before any section, a comment, spaces around a key and value, a quoted
    // value, a line without '=', a repeated key, a section name with inner spaces, and a second
    // section that differs only in case.
    fs::path p = ini(utf16le(u"top=0\r\n; note=9\r\n[PUBLIC]\r\n  doneCreatDir = 5 \r\nquoted=\"a b\"\r\n"
                             u"bare\r\nfirst=1\r\nfirst=2\r\n[ other ]\r\nx=3\r\n[public]\r\nlate=4\r\n"));
    CFileIni f(p, GetParam().section);
    EXPECT_EQ(f.GetString(GetParam().key, "<none>"), GetParam().expected);
}

// Sections and keys match regardless of case, spaces are trimmed and quotes stripped, and the
// first of repeated keys wins. Only the first matching section is searched, so "late" under
// [public] is never found. Keys before any section, comments and lines without '=' are not found
// either.
const LookupCase kLookups[] = {
    {"PUBLIC", "doneCreatDir", "5"},   {"public", "DONECREATDIR", "5"}, {"Public", "donecreatdir", "5"},
    {"PUBLIC", "quoted", "a b"},       {"PUBLIC", "first", "1"},        {"OTHER", "X", "3"},
    {"PUBLIC", "bare", "<none>"},      {"PUBLIC", "top", "<none>"},     {"PUBLIC", "; note", "<none>"},
    {"PUBLIC", "late", "<none>"},      {"missing", "x", "<none>"},      {"PUBLIC", "nokey", "<none>"},
};

INSTANTIATE_TEST_SUITE_P(All, FileIniLookup, ::testing::ValuesIn(kLookups));

// A key spelled in another case finds the existing line and replaces it whole, new spelling
// included, rather than adding a second line.
TEST_F(FileIniTest, WriteWithOtherCaseReplacesExistingLine)
{
    fs::path p = ini("[PUBLIC]\r\ndoneCreatDir=1\r\n");
    CFileIni f(p, "public");
    ASSERT_TRUE(f.WriteBool("DONECREATDIR", false));
    EXPECT_EQ(readFile(p), "[PUBLIC]\r\nDONECREATDIR=0\r\n");
}

// New keys go after the last key of their section, before any blank line that follows it, and use
// the file's LF endings. In the last section, which has no final newline, the new line follows a
// separator and is itself left without one. A new section [C] is appended with full newlines.
TEST_F(FileIniTest, WriteTouchesOnlyItsLine)
{
    fs::path p = ini("; kept\n[A]\nx=1\n\n[B]\ny=2");
    CFileIni f(p, "A");
    ASSERT_TRUE(f.WriteInt("z", 3));
    EXPECT_EQ(readFile(p), "; kept\n[A]\nx=1\nz=3\n\n[B]\ny=2");
    f.SetSection("B");
    ASSERT_TRUE(f.WriteInt("w", 4));
    EXPECT_EQ(readFile(p), "; kept\n[A]\nx=1\nz=3\n\n[B]\ny=2\nw=4");
    f.SetSection("C");
    ASSERT_TRUE(f.WriteInt("v", -5));
    EXPECT_EQ(readFile(p), "; kept\n[A]\nx=1\nz=3\n\n[B]\ny=2\nw=4\n[C]\nv=-5\n");
}

// Each of these writes would read back differently, and each is refused without touching the file.
// The cases are a value with line breaks that would inject lines, a key containing '=', an empty
// key, a key starting with '[', a value with a byte that is never valid UTF-8, and a section name
// containing ']'.
TEST_F(FileIniTest, RefusesWritesThatWouldNotReadBack)
{
    const std::string before = "[S]\r\nk=1\r\n";
    fs::path p = ini(before);
    CFileIni f(p, "S");
    EXPECT_FALSE(f.WriteString("k", "1\r\n[S]\r\nother=2"));
    EXPECT_FALSE(f.WriteString("a=b", "1"));
    EXPECT_FALSE(f.WriteString("", "1"));
    EXPECT_FALSE(f.WriteString("[x", "1"));
    EXPECT_FALSE(f.WriteString("k", "bad\xFF"));
    f.SetSection("S]x");
    EXPECT_FALSE(f.WriteString("k", "1"));
    EXPECT_EQ(readFile(p), before);
}

// ---- values ----

struct ValueCase {
    std::string stored; // raw text after '='; "<missing>" for no key at all
    int asInt;          // GetInt with the default 5
    bool asBool;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << "\"" << c.stored << "\""; }

class FileIniValue : public FileIniTest, public ::testing::WithParamInterface<ValueCase> {};

// With "<missing>", the section has no k line at all.
TEST_P(FileIniValue, ReadsAsNumbers)
{
    std::string text = "[S]\r\n";
    if (GetParam().stored != "<missing>")
        text += "k=" + GetParam().stored + "\r\n";
    CFileIni f(ini(text), "S");
    EXPECT_EQ(f.GetInt("k", 5), GetParam().asInt);
    EXPECT_EQ(f.GetBool("k"), GetParam().asBool);
}

// GetInt reads a leading integer. Spaces and '+' are allowed, quotes are stripped, and trailing
// text is ignored, so "12abc" gives 12. No digits gives 0, empty or missing gives the default 5,
// and out-of-range numbers clamp to INT_MAX or INT_MIN. GetBool is true exactly when that number
// is above zero, with empty or missing counting as true.
const ValueCase kValues[] = {
    {"<missing>", 5, true}, {"", 5, true},        {"0", 0, false},         {"1", 1, true},
    {"abc", 0, false},      {"12abc", 12, true},  {"-3", -3, false},       {" 7 ", 7, true},
    {"+8", 8, true},        {"\"3\"", 3, true},   {"99999999999", INT_MAX, true},
    {"-99999999999", INT_MIN, false},
};

INSTANTIATE_TEST_SUITE_P(All, FileIniValue, ::testing::ValuesIn(kValues));

struct TruncationCase {
    const char* label;
    std::u16string stored;
    std::string expected; // UTF-8
};
void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.label; }

class FileIniTruncation : public FileIniTest, public ::testing::WithParamInterface<TruncationCase> {};

// Values are cut to 259 UTF-16 units. A surrogate pair that would straddle the limit is dropped
// whole, so 258 units plus a pair gives 258. A pair ending at unit 259 is kept, since 257 + 2 =
// 259. Results are UTF-8, so 259 Chinese characters come to 777 bytes.
TEST_P(FileIniTruncation, CutsAt259Units)
{
    CFileIni f(ini(utf16le(u"[S]\r\nk=" + GetParam().stored + u"\r\n")), "S");
    EXPECT_EQ(f.GetString("k", ""), GetParam().expected);
}

const TruncationCase kTruncations[] = {
    {"Exactly259", std::u16string(259, u'a'), std::string(259, 'a')},
    {"Over259", std::u16string(300, u'b'), std::string(259, 'b')},
    {"PairAcrossLimit", std::u16string(258, u'c') + u"\U0001F600", std::string(258, 'c')},
    {"PairInside", std::u16string(257, u'd') + u"\U0001F600" + u"e", std::string(257, 'd') + "\U0001F600"},
    {"ChineseOver", std::u16string(300, u'中'), [] { std::string s; for (int i = 0; i < 259; ++i) s += "中"; return s; }()},
};

INSTANTIATE_TEST_SUITE_P(All, FileIniTruncation, ::testing::ValuesIn(kTruncations),
                         [](const auto& info) { return info.param.label; });

// ---- file life ----

TEST_F(FileIniTest, DeletedFileReadsDefaultsAndNextWriteRecreatesIt)
{
    // After removal, reads give defaults. The next write recreates the file as UTF-16 holding only
    // the new key; the earlier key is not written back from memory.
    fs::path p = tmp / "config.ini";
    CFileIni f;
    ASSERT_EQ(f.Open(p), 0);
    f.SetSection("PUBLIC");
    ASSERT_TRUE(f.WriteInt("kept", 1));
    fs::remove(p);
    EXPECT_EQ(f.GetInt("kept", 9), 9);
    ASSERT_TRUE(f.WriteInt("again", 2));
    EXPECT_EQ(readFile(p), utf16le(u"[PUBLIC]\r\nagain=2\r\n"));
}

// After three writes only settings.ini may remain in the folder, and its 0640 mode must survive
// every rewrite.
TEST_F(FileIniTest, WriteLeavesNoTemporaryFileAndKeepsPermissions)
{
    fs::path p = ini("[S]\nk=1\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CFileIni f(p, "S");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.WriteInt("k", i));
    EXPECT_EQ(listFiles(tmp.path()), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The target gets the new value, and the link itself is still a symbolic link afterwards.
TEST_F(FileIniTest, WriteThroughLinkChangesTargetAndKeepsLink)
{
    fs::path target = ini("[S]\nk=1\n");
    fs::path link = tmp / "link.ini";
    fs::create_symlink(target, link);
    CFileIni f(link, "S");
    ASSERT_TRUE(f.WriteInt("k", 2));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "[S]\nk=2\n");
}

// Six threads, three per section, start together through the latch. Each writes 15 keys and reads
// between writes. Afterwards all 90 values must be present, so no writer may drop another's
// changes to the shared file.
TEST_F(FileIniTest, ConcurrentWritersOfOneFileLoseNothing)
{
    fs::path p = tmp / "shared.ini";
    CFileIni opener;
    ASSERT_EQ(opener.Open(p), 0);
    constexpr int kThreads = 6, kKeys = 15;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CFileIni f(p, t % 2 ? "Odd" : "Even"); // two sections, several holders each
            start.arrive_and_wait();
            for (int k = 0; k < kKeys; ++k) {
                f.WriteInt("t" + std::to_string(t) + "k" + std::to_string(k), t * 100 + k);
                f.GetInt("t0k0", -1);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        CFileIni f(p, t % 2 ? "Odd" : "Even");
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(f.GetInt("t" + std::to_string(t) + "k" + std::to_string(k), -1), t * 100 + k);
    }
}

} // namespace
