// The data folder, the section "PUBLIC" and range-checked settings.
#include "ui/settings/DataFolder.h"
#include "ui/settings/GlobalSetting.h"
#include "ui/settings/SettingRange.h"

#include "common/TestDirs.h"

#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;
using namespace pictavo;
using pictavo::test::readFile;

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // Keeps the previous value, if there was one, and restores it on destruction; a variable that
    // was unset before is unset again. A null value unsets the variable. Only the name pointer is
    // kept, so it must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

using SettingsTest = pictavo::test::TempDirTest;

struct FolderCase {
    const char* label;
    const char* dataDir; // nullptr: unset
    const char* xdg;
    const char* expected; // "HOME" stands for the test's home folder
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

class DataFolderChoice : public SettingsTest, public ::testing::WithParamInterface<FolderCase> {};

// HOME points into the temporary folder, and a leading "HOME" in the expected path is replaced by
// that folder.
TEST_P(DataFolderChoice, FollowsEnvironment)
{
    const std::string home = (tmp / "home").string();
    ScopedEnv h("HOME", home.c_str());
    ScopedEnv d("PICTAVO_DATA_DIR", GetParam().dataDir);
    ScopedEnv x("XDG_DATA_HOME", GetParam().xdg);
    std::string expected = GetParam().expected;
    if (expected.starts_with("HOME"))
        expected = home + expected.substr(4);
    EXPECT_EQ(DataFolder(), fs::path(expected));
    EXPECT_EQ(ConfigIniPath(), fs::path(expected) / "config.ini");
}

// A non-empty PICTAVO_DATA_DIR wins. Otherwise an absolute XDG_DATA_HOME gets Pictavo appended. An
// empty own variable or a relative XDG path falls through, ending at HOME/.local/share/Pictavo.
const FolderCase kFolders[] = {
    {"OwnVariableFirst", "/data/p", "/xdg", "/data/p"},
    {"EmptyOwnVariableIgnored", "", "/xdg", "/xdg/Pictavo"},
    {"XdgDataHome", nullptr, "/xdg", "/xdg/Pictavo"},
    {"RelativeXdgIgnored", nullptr, "rel/xdg", "HOME/.local/share/Pictavo"},
    {"Default", nullptr, nullptr, "HOME/.local/share/Pictavo"},
};

INSTANTIATE_TEST_SUITE_P(All, DataFolderChoice, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return info.param.label; });

// When no config.ini exists, a file holding only the mark is written. An existing file keeps its
// content untouched.
TEST_F(SettingsTest, EnsureDataFolderCreatesEmptyConfigOnceAndKeepsExistingOne)
{
    ASSERT_FALSE(fs::exists(dataDir()));
    ASSERT_TRUE(EnsureDataFolder());
    EXPECT_EQ(readFile(dataDir() / "config.ini"), "\xFF\xFE");

    writeFile("data/config.ini", "[PUBLIC]\r\ndoneCreatDir=0\r\n");
    ASSERT_TRUE(EnsureDataFolder());
    EXPECT_EQ(readFile(dataDir() / "config.ini"), "[PUBLIC]\r\ndoneCreatDir=0\r\n");
}

struct PublicCase {
    const char* label;
    std::string content; // config.ini, UTF-8 for readability
    bool doneOpenFile;
    bool doneCreatDir;
};
void PrintTo(const PublicCase& c, std::ostream* os) { *os << c.label; }

class PublicSection : public SettingsTest, public ::testing::WithParamInterface<PublicCase> {};

TEST_P(PublicSection, Loads)
{
    fs::path p = writeFile("data/config.ini", GetParam().content);
    GlobalSetting g(p);
    EXPECT_EQ(g.doneOpenFile, GetParam().doneOpenFile);
    EXPECT_EQ(g.doneCreatDir, GetParam().doneCreatDir);
    EXPECT_EQ(g.Section(), "PUBLIC");
}

// Both flags default to true, and a key turns a flag off only when it reads as a number not above
// zero. So "yes" reads as 0 and turns doneCreatDir off, "2" keeps doneOpenFile on, and an empty
// value keeps the default.
const PublicCase kPublic[] = {
    {"FreshEmptyFile", "", true, true},
    {"OnlyByteOrderMark", "\xFF\xFE", true, true},
    {"CreatDirOff", "[PUBLIC]\r\ndoneCreatDir=0\r\n", true, false},
    {"NotANumber", "[PUBLIC]\r\ndoneCreatDir=yes\r\ndoneOpenFile=2\r\n", true, false},
    {"EmptyValue", "[PUBLIC]\r\ndoneCreatDir=\r\ndoneOpenFile=0\r\n", false, true},
    {"OtherSectionIgnored", "[MISC]\r\ndoneCreatDir=0\r\n", true, true},
};

INSTANTIATE_TEST_SUITE_P(All, PublicSection, ::testing::ValuesIn(kPublic),
                         [](const auto& info) { return info.param.label; });

// A missing file is created holding only the mark, and the flags keep their defaults.
TEST_F(SettingsTest, MissingConfigIsCreated)
{
    GlobalSetting g(dataDir() / "config.ini");
    EXPECT_EQ(readFile(dataDir() / "config.ini"), "\xFF\xFE");
    EXPECT_TRUE(g.doneCreatDir);
}

// Save writes every field from memory. doneOpenFile=0, as read at construction, overwrites the 1
// written meanwhile through another CFileIni, and doneCreatDir=0 is appended after it.
TEST_F(SettingsTest, SaveWritesBackValuesReadAtStartEvenIfFileChanged)
{
    fs::path p = writeFile("data/config.ini", "[PUBLIC]\r\ndoneOpenFile=0\r\n");
    GlobalSetting g(p);
    CFileIni other(p, "PUBLIC");
    ASSERT_TRUE(other.WriteInt("doneOpenFile", 1));

    g.doneCreatDir = false;
    ASSERT_TRUE(g.Save());
    EXPECT_EQ(readFile(p), "[PUBLIC]\r\ndoneOpenFile=0\r\ndoneCreatDir=0\r\n");
}

// Instance returns the same object on every call and places config.ini in the data folder for the
// test's environment.
TEST_F(SettingsTest, InstanceCreatesDataFolderOnFirstUse)
{
    GlobalSetting& g = GlobalSetting::Instance();
    EXPECT_EQ(&g, &GlobalSetting::Instance());
    EXPECT_EQ(g.Path(), dataDir() / "config.ini");
    EXPECT_EQ(readFile(g.Path()), "\xFF\xFE");
    EXPECT_TRUE(g.doneCreatDir);
}

// ---- range table ----

constexpr SettingRange kRows[] = {
    {"ratio", 50, 10, 100},
    {"level", 1, 0, 2},
    {"model", 0, 0, 1},
    {"dpi", 144, 48, 600},
};

struct RangeCase {
    const char* label;
    std::string content;
    std::vector<int> expected; // ratio, level, model, dpi
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.label; }

class RangeTable : public SettingsTest, public ::testing::WithParamInterface<RangeCase> {};

// LoadSettings returns one value per row, in the table's row order.
TEST_P(RangeTable, OutOfRangeBecomesDefault)
{
    CFileIni ini(writeFile("module/config.ini", "[PDF]\r\n" + GetParam().content), "PDF");
    EXPECT_EQ(LoadSettings(ini, kRows), GetParam().expected);
}

// Rows read as name, default, lowest and highest. A value outside that range is replaced by the
// default, while the bounds themselves are kept, and a missing key gives the default. Text that is
// not a number reads as 0, which stands for level and model, where 0 is in range, but falls back
// to the default for ratio (lowest 10) and dpi (lowest 48).
const RangeCase kRanges[] = {
    {"Missing", "", {50, 1, 0, 144}},
    {"InRange", "ratio=30\r\nlevel=2\r\nmodel=1\r\ndpi=300\r\n", {30, 2, 1, 300}},
    {"AtBounds", "ratio=10\r\nlevel=0\r\nmodel=0\r\ndpi=600\r\n", {10, 0, 0, 600}},
    {"BelowAndAbove", "ratio=0\r\nlevel=5\r\nmodel=3\r\ndpi=601\r\n", {50, 1, 0, 144}},
    {"RatioTooBig", "ratio=200\r\n", {50, 1, 0, 144}},
    {"NotANumberReadsZero", "ratio=abc\r\nlevel=abc\r\ndpi=x\r\n", {50, 0, 0, 144}},
    {"Negative", "level=-1\r\n", {50, 1, 0, 144}},
};

INSTANTIATE_TEST_SUITE_P(All, RangeTable, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return info.param.label; });

} // namespace
