// The file-manager launchers, with stand-in gdbus and xdg-open programs on PATH that report
// their arguments through named pipes, one each.
#include "ui/DesktopLauncher.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

class LauncherTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fs::create_directories(bin());
    }
    void TearDown() override
    {
        for (const auto& [name, fd] : reports_)
            ::close(fd);
        TempDirTest::TearDown();
    }
    std::string bin() const { return (tmp.path() / "bin").string(); }
    std::string dir(const std::string& name) const { return (tmp.path() / name).string(); }

    // A program that writes its arguments, one per line, into a pipe of its own and exits
    // with `code`. The pipe is open for reading before anything starts: the program never
    // waits for the test, and its report ends when it closes the pipe.
    void stub(const std::string& name, int code)
    {
        const std::string pipe = (tmp.path() / ("report-" + name)).string();
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        reports_[name] = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string path = bin() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << pipe << "'\nexit " << code << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // A program that only exits with `code`.
    void quietStub(const std::string& name, int code)
    {
        const std::string path = bin() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nexit " << code << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // The lines the stand-in `name` reported; what came within a minute when it never ends.
    std::vector<std::string> report(const std::string& name)
    {
        std::string text;
        pollfd p{reports_.at(name), POLLIN, 0};
        // POLLHUP comes only once a writer has come and gone; a read of 0 then ends the report.
        while (::poll(&p, 1, 60000) > 0) {
            char buffer[512];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!lines.empty())
            lines.front() = fs::path(lines.front()).filename().string();
        return lines;
    }

private:
    std::map<std::string, int> reports_;
};

TEST_F(LauncherTest, RevealAsksTheFileManagerWithAnEscapedUri)
{
    stub("gdbus", 0);
    stub("xdg-open", 0);
    test::ScopedEnv path("PATH", bin());
    const std::string file = writeFile("it's a \"file\" [1].pdf", "x").string();
    ASSERT_TRUE(RevealInExplorer(file));
    const std::vector<std::string> lines = report("gdbus");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "gdbus");
    EXPECT_EQ(lines[10], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(lines[11], "['file://" + tmp.path().string() + "/it%27s%20a%20%22file%22%20%5B1%5D.pdf']");
    EXPECT_EQ(lines[12], "''");
}

TEST_F(LauncherTest, FallsBackToOpeningTheFolder)
{
    stub("gdbus", 1); // no file manager answers
    stub("xdg-open", 0);
    test::ScopedEnv path("PATH", bin());
    const std::string file = writeFile("out/page.jpg", "x").string();
    ASSERT_TRUE(RevealInExplorer(file));
    // gdbus reports first; the folder is opened once it has failed.
    EXPECT_EQ(report("gdbus").at(0), "gdbus");
    EXPECT_EQ(report("xdg-open"), (std::vector<std::string>{"xdg-open", dir("out/")}));
}

TEST_F(LauncherTest, OpenFolderOpensExistingFoldersOnly)
{
    stub("gdbus", 0);
    test::ScopedEnv path("PATH", bin());
    fs::create_directories(dir("out"));
    ASSERT_EQ(OpenFolder(dir("out")), OpenFolderResult::Opened);
    const std::vector<std::string> lines = report("gdbus");
    EXPECT_EQ(lines.at(10), "org.freedesktop.FileManager1.ShowFolders");
    EXPECT_EQ(lines.at(11), "['file://" + dir("out") + "']");

    // A missing folder is made and not opened; the answer says so, nothing is started.
    EXPECT_EQ(OpenFolder(dir("made/here")), OpenFolderResult::Created);
    EXPECT_TRUE(fs::is_directory(dir("made/here")));
    writeFile("file", "x");
    EXPECT_EQ(OpenFolder(dir("file/sub")), OpenFolderResult::Failed);
}

TEST_F(LauncherTest, NothingToStartIsReported)
{
    test::ScopedEnv path("PATH", bin()); // an empty folder
    fs::create_directories(dir("out"));
    EXPECT_FALSE(RevealInExplorer(writeFile("a.jpg", "x").string()));
    EXPECT_EQ(OpenFolder(dir("out")), OpenFolderResult::NoLauncher);
}

// The outcome says whether anything showed the request, once, after every launcher in turn.
TEST_F(LauncherTest, OutcomeTellsWhetherAnythingShowedIt)
{
    const struct {
        const char* name;
        int gdbus;   // exit code; -1: not there
        int xdgOpen; // exit code; -1: not there
        bool shown;
    } cases[] = {
        {"file manager answers", 0, 1, true},
        {"folder opened instead", 1, 0, true},
        {"both fail", 1, 1, false},
        {"only the fallback, failing", -1, 1, false},
        {"nothing to start", -1, -1, false},
    };
    const std::string file = writeFile("out/a.jpg", "x").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(bin());
        fs::create_directories(bin());
        if (c.gdbus >= 0)
            quietStub("gdbus", c.gdbus);
        if (c.xdgOpen >= 0)
            quietStub("xdg-open", c.xdgOpen);
        test::ScopedEnv path("PATH", bin());
        for (int call = 0; call < 2; ++call) {
            auto told = std::make_shared<std::promise<bool>>();
            const LaunchOutcome outcome = [told](bool shown) { told->set_value(shown); };
            if (call == 0)
                EXPECT_EQ(RevealInExplorer(file, outcome), c.gdbus >= 0 || c.xdgOpen >= 0);
            else
                EXPECT_EQ(OpenFolder(dir("out"), outcome), c.gdbus >= 0 || c.xdgOpen >= 0 ? OpenFolderResult::Opened
                                                                                           : OpenFolderResult::NoLauncher);
            EXPECT_EQ(told->get_future().get(), c.shown);
        }
    }
}

// A file opens with xdg-open, else with gio; the outcome follows.
TEST_F(LauncherTest, OpenWithDesktopTriesXdgOpenThenGio)
{
    stub("xdg-open", 1);
    stub("gio", 0);
    test::ScopedEnv path("PATH", bin());
    const std::string page = writeFile("help/page.html", "<p>").string();
    std::promise<bool> told;
    ASSERT_TRUE(OpenWithDesktop(page, [&told](bool shown) { told.set_value(shown); }));
    EXPECT_EQ(report("xdg-open"), (std::vector<std::string>{"xdg-open", page}));
    EXPECT_EQ(report("gio"), (std::vector<std::string>{"gio", "open", page}));
    EXPECT_TRUE(told.get_future().get());
}

} // namespace
} // namespace pictavo
