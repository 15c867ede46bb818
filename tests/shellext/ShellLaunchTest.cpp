// Starting the program from a menu entry: the hand-off file, the start and the messages.
#include "ShellTestSupport.h"
#include "app/HandOff.h"
#include "ui/LocalText.h"
#include "common/TestDirs.h"
#include "shellext/ShellCli.h"
#include "shellext/ShellLauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace pictavo;
using namespace pictavo::test;

namespace {

class LaunchTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bin = tmp.path() / "bin";
        fs::create_directories(bin);
        report = std::make_unique<ReportPipe>(tmp.path() / "report");
        ::setenv("PICTAVO_TEST_REPORT", report->path().c_str(), 1);
    }
    // The variable is removed so it does not reach later tests in the same process.
    void TearDown() override
    {
        ::unsetenv("PICTAVO_TEST_REPORT");
        TempDirTest::TearDown();
    }

    void installProgram(const fs::path& at) { CopyExecutable(FAKE_PROGRAM_BIN, at); }

    // The first field is the folder the launcher looks in for the program; the lambda captures
    // this, so the returned env must not outlive the fixture.
    LaunchEnv env()
    {
        return {bin, [this](const std::string& m) { messages.push_back(m); }};
    }

    // Each picture is a one-byte file under pics/; paths come back in the order given, which tests
    // compare against the order the program loads.
    std::vector<std::string> pictures(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& n : names)
            paths.push_back(writeFile("pics/" + n, "x").string());
        return paths;
    }

    // Every test that expects nothing started checks that this folder is empty, meaning no
    // hand-off file is left behind.
    std::vector<std::string> handOffFiles() { return listFiles(dataDir() / "temp"); }

    fs::path bin;
    std::unique_ptr<ReportPipe> report;
    std::vector<std::string> messages;
};

TEST_F(LaunchTest, ImageToPdfForThreePngsHandsThemOverInBothStarts)
{
    installProgram(bin / "pictavo");
    for (LaunchStart how : {LaunchStart::Direct, LaunchStart::ThroughShell}) {
        // Fresh pictures each round; the space and the non-ASCII name check that paths reach the
        // program byte for byte.
        const std::vector<std::string> paths = pictures({"a.png", "b b.png", "\xE5\x9B\xBE.png"});
        ASSERT_EQ(LaunchProgram(4, paths, how, env()), kLaunchStarted);
        const ProgramReport r = ParseReport(report->Read());
        // Exactly two arguments: the module key, then the hand-off file's name.
        ASSERT_EQ(r.args.size(), 2u);
        EXPECT_EQ(r.args[0], "image2pdf");
        EXPECT_TRUE(IsHandOffName(r.args[1])) << r.args[1];
        EXPECT_EQ(r.handOffLines, 3);
        EXPECT_EQ(r.loaded, paths);
        EXPECT_TRUE(r.handOffDeleted);
        EXPECT_TRUE(messages.empty());
        // The next round gets its own pipe, named after the start kind, so the two rounds never
        // share one.
        report = std::make_unique<ReportPipe>(tmp.path() / ("report" + std::to_string(static_cast<int>(how))));
        ::setenv("PICTAVO_TEST_REPORT", report->path().c_str(), 1);
    }
}

TEST_F(LaunchTest, EveryTypeStartsItsModule)
{
    installProgram(bin / "pictavo");
    const struct {
        int type;
        const char* key;
    } cases[] = {{1, "compresspdf"}, {2, "compressimage"}, {3, "pdf2image"}, {4, "image2pdf"}};
    int n = 0;
    for (const auto& c : cases) {
        report = std::make_unique<ReportPipe>(tmp.path() / ("r" + std::to_string(n++)));
        ::setenv("PICTAVO_TEST_REPORT", report->path().c_str(), 1);
        ASSERT_EQ(LaunchProgram(c.type, pictures({"x.png"}), LaunchStart::Direct, env()), kLaunchStarted);
        const ProgramReport r = ParseReport(report->Read());
        ASSERT_FALSE(r.args.empty());
        EXPECT_EQ(r.args[0], c.key);
    }
}

TEST_F(LaunchTest, FailuresShowTheirMessageAndStartNothing)
{
    const std::string blockerText = "a file where the data folder should go";
    // A plain file named blocker makes "blocker/data" impossible to create as a folder; the last
    // check proves the launcher left it untouched.
    const fs::path blocker = writeFile("blocker", blockerText);
    const struct {
        const char* name;
        bool program;       // the stand-in program is installed
        bool helperFolder;  // the helper knows its folder
        const char* dataDir;
        std::vector<std::string> paths;
        int type;
        // The type-5 case is refused without any message, which is why this field may be null.
        const char* message; // nullptr: none
    } cases[] = {
        {"program missing", false, true, nullptr, {"a.png"}, 4, kMsgIncomplete},
        {"no helper folder", true, false, nullptr, {"a.png"}, 4, kMsgNoFolder},
        {"data folder cannot be made", true, true, "blocker/data", {"a.png"}, 4, kMsgIncomplete},
        {"path not UTF-8", true, true, nullptr, {"a.png", "b\xFF.png"}, 4, "文件路径编码无效\n"},
        {"type outside 1 to 4", true, true, nullptr, {"a.png"}, 5, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The program is removed each round, so only cases marked as having it get one.
        fs::remove(bin / "pictavo");
        if (c.program)
            installProgram(bin / "pictavo");
        ::setenv("PICTAVO_DATA_DIR", c.dataDir ? (tmp.path() / c.dataDir).c_str() : dataDir().c_str(), 1);
        LaunchEnv e = env();
        // An empty helper folder stands for a helper that does not know where it lives.
        if (!c.helperFolder)
            e.helperFolder.clear();
        std::vector<std::string> paths;
        for (const std::string& p : c.paths)
            paths.push_back((tmp.path() / p).string());
        // Every case, with or without a message, ends in kLaunchInvalidArg.
        EXPECT_EQ(LaunchProgram(c.type, paths, LaunchStart::Direct, e), kLaunchInvalidArg);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            // rfind at position 0 is a prefix test: the message must start with the expected text
            // and may go on, for example with the refused path.
            EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_TRUE(handOffFiles().empty());
    }
    EXPECT_EQ(readFile(blocker), blockerText);
}

TEST_F(LaunchTest, RefusedPathIsNamedWithItsBadBytesShown)
{
    installProgram(bin / "pictavo");
    const std::string bad = (tmp.path() / "b\xFF.png").string();
    ASSERT_EQ(LaunchProgram(2, {bad}, LaunchStart::Direct, env()), kLaunchInvalidArg);
    ASSERT_EQ(messages.size(), 1u);
    // The 0xFF byte must appear as the four characters backslash, x, F, F, so the message stays
    // valid text while still showing the bad byte.
    EXPECT_NE(messages[0].find("b\\xFF.png"), std::string::npos) << messages[0];
}

TEST_F(LaunchTest, ProgramThatCannotRunLeavesNoHandOffFile)
{
    // Executable bit, but no program inside: the start fails after the hand-off was written.
    const fs::path broken = bin / "pictavo";
    // The file starts like an ELF executable, but its contents cannot be loaded.
    std::ofstream(broken) << "\x7F" "ELF broken";
    fs::permissions(broken, fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(LaunchProgram(4, pictures({"a.png"}), LaunchStart::Direct, env()), kLaunchInvalidArg);
    // Exactly one message, and it is kMsgIncomplete.
    EXPECT_EQ(messages, std::vector<std::string>{kMsgIncomplete});
    EXPECT_TRUE(handOffFiles().empty());
}

// pictavo-shell as the file managers run it, in both layouts it finds the program in.
class HelperProcessTest : public LaunchTest {
protected:
    ProcessResult runHelper(const fs::path& helper, std::vector<std::string> args, const fs::path& cwd = {})
    {
        args.insert(args.begin(), helper.string());
        return RunProcess(args, {{"PICTAVO_TEST_REPORT", report->path().string()}}, cwd);
    }
};

TEST_F(HelperProcessTest, FindsTheProgramInstalledBesideItOrInTheBuildTree)
{
    const struct {
        const char* helper;
        const char* program;
    } layouts[] = {{"usr/bin/pictavo-shell", "usr/bin/pictavo"}, {"build/src/shellext/pictavo-shell", "build/src/app/pictavo"}};
    int n = 0;
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.helper);
        CopyExecutable(PICTAVO_SHELL_BIN, tmp.path() / l.helper);
        installProgram(tmp.path() / l.program);
        report = std::make_unique<ReportPipe>(tmp.path() / ("layout" + std::to_string(n++)));
        const std::vector<std::string> paths = pictures({"a.png", "b.png", "c.png"});
        // "--" ends the options, so the paths after it are never read as options.
        std::vector<std::string> args{"launch", "4", "--"};
        args.insert(args.end(), paths.begin(), paths.end());
        const ProcessResult r = runHelper(tmp.path() / l.helper, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ProgramReport rep = ParseReport(report->Read());
        ASSERT_EQ(rep.args.size(), 2u);
        EXPECT_EQ(rep.args[0], "image2pdf");
        EXPECT_EQ(rep.handOffLines, 3);
        EXPECT_EQ(rep.loaded, paths);
    }
}

// Run from a terminal in another folder: the program, which has a working folder of its own,
// gets every path made absolute against the caller's folder.
TEST_F(HelperProcessTest, RelativePathsReachTheProgramAbsolute)
{
    const fs::path helper = bin / "pictavo-shell";
    CopyExecutable(PICTAVO_SHELL_BIN, helper);
    installProgram(bin / "pictavo");
    writeFile("work/R-FAQ.pdf", "x");
    writeFile("work/pics/b.png", "x");
    writeFile("work/c.png", "x");
    // Canonical, so expected paths compare equal to ones the helper builds from its real working
    // folder.
    const fs::path work = fs::canonical(tmp.path() / "work");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> loaded; // below `work`
    } cases[] = {
        {{"open", "R-FAQ.pdf"}, {"R-FAQ.pdf"}},
        {{"launch", "3", "--", "./R-FAQ.pdf"}, {"R-FAQ.pdf"}},
        {{"launch", "2", ".//pics/./b.png", "pics/../c.png", (work / "c.png").string()},
         {"pics/b.png", "pics/../c.png", "c.png"}},
    };
    // Example from the third case: ".//pics/./b.png" must arrive as work/pics/b.png,
    // "pics/../c.png" keeps its ".." as work/pics/../c.png, and the already absolute path passes
    // unchanged; that case also works without "--".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        report = std::make_unique<ReportPipe>(tmp.path() / ("relative" + std::to_string(n++)));
        // The helper runs with work as its working folder, which is what the relative paths
        // resolve against.
        const ProcessResult r = runHelper(helper, c.args, work);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> expected;
        for (const std::string& path : c.loaded)
            expected.push_back((work / path).string());
        EXPECT_EQ(ParseReport(report->Read()).loaded, expected);
    }
}

TEST_F(HelperProcessTest, RefusesEntriesTheRulesDoNotOffer)
{
    const fs::path helper = bin / "pictavo-shell";
    CopyExecutable(PICTAVO_SHELL_BIN, helper);
    installProgram(bin / "pictavo");
    fs::create_directories(tmp.path() / "scans.pdf");
    // The cases are a webp under type 4, a folder named like a PDF under type 1, a picture mixed
    // with a PDF under type 2, and a text file opened.
    const std::vector<std::vector<std::string>> cases = {
        {"launch", "4", "--", pictures({"a.png"})[0], pictures({"b.webp"})[0]}, // webp cannot go to PDF
        {"launch", "1", "--", (tmp.path() / "scans.pdf").string()},              // a folder
        {"launch", "--form", "submenu", "2", "--", pictures({"x.png"})[0], (tmp.path() / "r.pdf").string()},
        {"open", "--", pictures({"notes.txt"})[0]},
    };
    for (const auto& args : cases) {
        const ProcessResult r = runHelper(helper, args);
        // Each refusal must exit with kCliNotStarted, print kMsgUnsupported and leave no hand-off
        // file.
        EXPECT_EQ(r.exitCode, kCliNotStarted) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find(kMsgUnsupported), std::string::npos) << r.err;
        EXPECT_TRUE(handOffFiles().empty());
    }
}

// A refused selection is told in the user's language with the files it is about, in the
// desktop's own box: kdialog on Plasma, zenity elsewhere; never xmessage, which shows Chinese
// as boxes and cuts long lines.
TEST_F(HelperProcessTest, RefusalNamesTheFilesInTheDesktopsBox)
{
    const fs::path helper = bin / "pictavo-shell";
    CopyExecutable(PICTAVO_SHELL_BIN, helper);
    installProgram(bin / "pictavo");
    const fs::path tools = tmp.path() / "tools";
    const fs::path shown = tmp.path() / "shown";
    fs::create_directories(tools);
    for (const char* name : {"zenity", "kdialog", "xmessage"}) {
        // Each fake box writes its own file name, then each argument, one per line, into shown, so
        // the test learns which box ran and what it was asked to show.
        std::ofstream(tools / name) << "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > '" << shown.string() << "'\n";
        fs::permissions(tools / name, fs::perms(0755), fs::perm_options::replace);
    }
    const std::string good = pictures({"a.png"})[0];
    const std::string bad = pictures({"b.webp"})[0];
    const struct {
        const char* desktop;
        std::vector<const char*> tools; // the boxes installed
        const char* box;                // the one used; nullptr: none
    } cases[] = {
        {"GNOME", {"zenity", "kdialog", "xmessage"}, "zenity"},
        {"KDE", {"zenity", "kdialog", "xmessage"}, "kdialog"},
        {"KDE", {"zenity", "xmessage"}, "zenity"},
        {"XFCE", {"xmessage"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.tools.size()));
        fs::remove(shown);
        for (const char* name : {"zenity", "kdialog", "xmessage"}) {
            const bool installed = std::find(c.tools.begin(), c.tools.end(), std::string_view(name)) != c.tools.end();
            // Boxes not listed for a case lose their executable bit instead of being deleted, so a
            // PATH search passes over them.
            fs::permissions(tools / name, installed ? fs::perms(0755) : fs::perms(0644), fs::perm_options::replace);
        }
        // PATH holds only the tools folder, and PICTAVO_LANG picks English so the text can be
        // compared with EnglishText.
        const ProcessResult r = RunProcess({helper.string(), "launch", "4", "--", good, bad},
                                           {{"DISPLAY", ":77"}, {"XDG_CURRENT_DESKTOP", c.desktop},
                                            {"PATH", tools.string()}, {"PICTAVO_LANG", "en_US"}});
        EXPECT_EQ(r.exitCode, kCliNotStarted);
        const std::string english = EnglishText(kMsgUnsupported);
        // Standard error always carries the English message with the refused path on the next
        // line, even when no box is shown.
        EXPECT_NE(r.err.find(english + "\n" + bad), std::string::npos) << r.err;
        if (!c.box) {
            EXPECT_FALSE(fs::exists(shown));
            continue;
        }
        const std::string box = readFile(shown);
        // The box's first line is its own name, which identifies the box that ran.
        EXPECT_EQ(box.rfind(std::string(c.box) + "\n", 0), 0u) << box;
        EXPECT_NE(box.find(english + "\n" + bad), std::string::npos) << box;
        // Only the refused file is named; the accepted picture must not appear.
        EXPECT_EQ(box.find(good), std::string::npos) << box;
    }
}

TEST_F(HelperProcessTest, MissingProgramIsReportedAndNothingStarts)
{
    const fs::path helper = bin / "pictavo-shell";
    CopyExecutable(PICTAVO_SHELL_BIN, helper);
    // No program is installed; both a launch and a bare open must report kMsgIncomplete.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"launch", "3", "--", writeFile("r.pdf", "x").string()}, std::vector<std::string>{"open"}}) {
        const ProcessResult r = runHelper(helper, args);
        EXPECT_EQ(r.exitCode, kCliNotStarted);
        EXPECT_NE(r.err.find(kMsgIncomplete), std::string::npos) << r.err;
    }
    EXPECT_TRUE(handOffFiles().empty());
}

TEST_F(HelperProcessTest, OpenChoosesTheFittingModule)
{
    const fs::path helper = bin / "pictavo-shell";
    CopyExecutable(PICTAVO_SHELL_BIN, helper);
    installProgram(bin / "pictavo");
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> args; // first arguments the program gets
    } cases[] = {
        {{"r.pdf", "s.PDF"}, {"pdf2image"}},
        {{"p.webp", "q.png"}, {"compressimage"}},
        {{}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        report = std::make_unique<ReportPipe>(tmp.path() / ("open" + std::to_string(n++)));
        std::vector<std::string> args{"open", "--uris", "--"};
        for (const std::string& f : c.files)
            args.push_back("file://" + writeFile("o/" + f, "x").string());
        const ProcessResult r = runHelper(helper, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ProgramReport rep = ParseReport(report->Read());
        // For the empty selection the helper still exits 0, and the report holds no arguments.
        if (c.args.empty()) {
            EXPECT_TRUE(rep.args.empty());
        } else {
            ASSERT_EQ(rep.args.size(), 2u);
            EXPECT_EQ(rep.args[0], c.args[0]);
            // One loaded path for each file given.
            EXPECT_EQ(rep.loaded.size(), c.files.size());
        }
    }
}

} // namespace
