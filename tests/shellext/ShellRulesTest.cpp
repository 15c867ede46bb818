// The rules that decide the menu entries, through the library and through pictavo-shell.
#include "ShellTestSupport.h"
#include "common/TestDirs.h"
#include "shellext/ShellCli.h"
#include "shellext/ShellPaths.h"
#include "shellext/ShellRules.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace pictavo;
using namespace pictavo::test;

namespace {

// Parameterized over the cases LoadMenuCases returns; each case gives a selection and the entry
// types and titles expected for it, in order.
class MenuCaseTest : public TempDirTest, public ::testing::WithParamInterface<MenuCase> {};

// Builds the helper's expected output, one line per entry as type, tab, title, tab, pictavo; for
// example, type 4 with title T gives "4\tT\tpictavo\n". The submenu form adds a Korvane line
// first, but only when there is at least one entry.
std::string expectedMenuOutput(const MenuCase& c, bool submenu)
{
    std::string out;
    if (submenu && !c.types.empty())
        out += "Korvane\n";
    for (std::size_t i = 0; i < c.types.size(); ++i)
        out += std::to_string(c.types[i]) + "\t" + c.titles[i] + "\tpictavo\n";
    return out;
}

TEST_P(MenuCaseTest, BuildMenuItemsGivesTheEntriesInOrder)
{
    const MenuCase& c = GetParam();
    const std::vector<std::string> paths = MakeSelection(tmp.path() / "sel", c);
    std::vector<int> types;
    std::vector<std::string> titles;
    for (const CMenuEntry& e : BuildMenuItems(paths)) {
        types.push_back(e.type);
        titles.push_back(e.title);
        // Every entry must carry the pictavo icon.
        EXPECT_EQ(e.icon, "pictavo");
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(titles, c.titles);
}

TEST_P(MenuCaseTest, HelperPrintsTheSameEntriesInBothForms)
{
    const MenuCase& c = GetParam();
    const std::vector<std::string> paths = MakeSelection(tmp.path() / "sel", c);
    // Both forms must exit 0, print the expected lines and write nothing to standard error.
    for (const char* form : {"classic", "submenu"}) {
        std::vector<std::string> argv{PICTAVO_SHELL_BIN, "menu", "--form", form, "--"};
        argv.insert(argv.end(), paths.begin(), paths.end());
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << form;
        EXPECT_EQ(r.out, expectedMenuOutput(c, std::string(form) == "submenu")) << form;
        EXPECT_EQ(r.err, "") << form;
    }
}

TEST_P(MenuCaseTest, FileUrisGiveTheSameEntries)
{
    const MenuCase& c = GetParam();
    std::vector<std::string> argv{PICTAVO_SHELL_BIN, "menu", "--uris", "--"};
    for (const std::string& p : MakeSelection(tmp.path() / "sel", c))
        argv.push_back("file://" + p);
    EXPECT_EQ(RunProcess(argv).out, expectedMenuOutput(c, false));
}

// Each instantiated test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, MenuCaseTest, ::testing::ValuesIn(LoadMenuCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ShellRules, ExtensionIsTheTextAfterTheLastDotOfTheLastComponent)
{
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/a/b/report.PDF", "pdf"},      {"/a/b.png/report", ""},   {"/a/b/archive.tar.GZ", "gz"},
        {"/a/b/.pdf", "pdf"},            {"/a/b/photo.", ""},       {"/a/b/photo.jpg/", ""},
        {"relative/Photo.JpEg", "jpeg"}, {"/a/b/x.p\xC3\x84G", "p\xC3\x84g"},
    };
    // The extension is lowercased and taken from the last component only: "archive.tar.GZ" gives
    // "gz", a trailing slash or a trailing dot gives "", and only ASCII letters are lowered, so
    // the bytes of the non-ASCII letter stay as they are.
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
}

TEST(ShellRules, ListsAreTheCatalogueAndTheImageToPdfPictures)
{
    for (const char* ext : {"aai", "brf", "png64", "xpm", "webp", "heic", "svg"})
        EXPECT_TRUE(PictureExtensions().count(ext)) << ext;
    for (const char* ext : {"avif", "nef", "pdf", "jpe"})
        EXPECT_FALSE(PictureExtensions().count(ext)) << ext;
    // Every image-to-PDF extension must also be in the picture catalogue; webp is in the catalogue
    // but not accepted for PDF.
    for (const std::string& ext : Image2PdfExtensions())
        EXPECT_TRUE(PictureExtensions().count(ext)) << ext;
    EXPECT_FALSE(Image2PdfExtensions().count("webp"));
    // An empty selection gives no entries.
    EXPECT_TRUE(BuildMenuItems({}).empty());
}

TEST(ShellPaths, FileUrisBecomeRawPaths)
{
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/u/a%20b.pdf", "/home/u/a b.pdf"},
        {"file://localhost/tmp/x.png", "/tmp/x.png"},
        {"FILE:///tmp/%E5%9B%BE.png", "/tmp/\xE5\x9B\xBE.png"},
        {"file:///tmp/%FF.png", "/tmp/\xFF.png"},
        {"file://server/share/x.pdf", std::nullopt},
        {"sftp://host/x.pdf", std::nullopt},
        {"file:///tmp/%2", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"/tmp/x.pdf", std::nullopt},
    };
    // Percent escapes decode to raw bytes, even a byte such as FF that is not UTF-8, and the
    // scheme is case-insensitive. The host must be empty or localhost. A cut-off or non-hex
    // escape, an encoded zero byte, another scheme, or a plain path gives nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(FileUriToPath(c.uri), c.path) << c.uri;
}

TEST(ShellPaths, InvalidUtf8IsShownEscaped)
{
    EXPECT_TRUE(IsValidUtf8("/tmp/\xE5\x9B\xBE.png"));
    // A stray byte, an overlong form, an encoded surrogate and a cut-off sequence are each
    // rejected.
    for (const char* bad : {"/tmp/\xFF.png", "/tmp/\xC0\xAF", "/tmp/\xED\xA0\x80", "/tmp/\xE5\x9B"})
        EXPECT_FALSE(IsValidUtf8(bad)) << PrintablePath(bad);
    // Only the invalid byte is escaped; the valid multibyte character after it is kept as is.
    EXPECT_EQ(PrintablePath("/tmp/\xFF\xE5\x9B\xBE.png"), "/tmp/\\xFF\xE5\x9B\xBE.png");
}

TEST(ShellCli, WrongUseGivesTheUsageAndStartsNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"help"},
        {"menu", "--form", "ribbon", "a.pdf"},
        {"menu", "--verbose", "a.pdf"},
        {"launch"},
        {"launch", "5", "a.pdf"},
        {"launch", "0", "a.pdf"},
        {"launch", "x", "a.pdf"},
        {"launch", "1"},
        {"launch", "1", "--"},
        {"open", "--form", "classic", "a.pdf"},
    };
    // Every case must return kCliUsage, write the usage text to standard error and show no
    // message.
    for (const auto& args : cases) {
        std::ostringstream out, err;
        std::vector<std::string> messages;
        // The helper folder does not exist, so even a wrongly accepted launch would find no
        // program to start.
        LaunchEnv env{"/nonexistent", [&](const std::string& m) { messages.push_back(m); }};
        EXPECT_EQ(RunShellCli(args, out, err, env), kCliUsage) << ::testing::PrintToString(args);
        EXPECT_NE(err.str().find("usage: pictavo-shell"), std::string::npos);
        EXPECT_TRUE(messages.empty());
    }
}

} // namespace
