// Ctrl-C while Ghostscript is deep inside a slow page: pictavo-cli compresspdf stops at once
// with 130 and leaves no output, no temporary file and no Ghostscript process.
#include "CliRunner.h"

#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/HostilePdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace pictavo::test;
using Clock = std::chrono::steady_clock;

namespace {

// The children of `pid` named `comm`.
std::vector<int> childrenNamed(int pid, const std::string& comm)
{
    std::vector<int> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        if (stat.substr(open + 1, close - open - 1) == comm &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

bool processGone(int pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (fs::exists("/proc/" + std::to_string(pid)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !fs::exists("/proc/" + std::to_string(pid));
}

class CliCompressPdfInterruptTest : public TempDirTest {};

TEST_F(CliCompressPdfInterruptTest, CtrlCInsideASlowPageStopsAtOnceAndLeavesNothing)
{
    const fs::path in = tmp.path() / "in", out = tmp.path() / "out", temp = tmp.path() / "temp",
                   run = tmp.path() / "run";
    for (const fs::path& dir : {in, out, temp, run})
        fs::create_directories(dir);
    writePdf(in / "slow.pdf", slowPagePdf(3'000'000));

    // The program's temporary files, and Ghostscript's, go to a folder the test can inspect.
    const char* savedTemp = std::getenv("TMPDIR");
    const std::string restore = savedTemp ? savedTemp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    // On a terminal pictavo-cli shows its progress bar.
    int terminal = -1;
    const int pid = StartCliOnTerminal({"compresspdf", "--json", "--no-subfolder", "-o", out.string(),
                                        (in / "slow.pdf").string()},
                                       run, terminal);
    savedTemp ? ::setenv("TMPDIR", restore.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_GT(pid, 0);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeTerminal{terminal};

    // The first progress: Ghostscript has begun the file's one page (1 of 1 is 90 %, its share
    // of the bar), which keeps it busy for seconds.
    const bool onThePage = WaitForText(terminal, " 90%", 60);
    const std::vector<int> gs = childrenNamed(pid, "gs");
    if (!onThePage || gs.size() != 1u) {
        ::kill(pid, SIGKILL);
        WaitCli(pid);
        FAIL() << "no progress came, or not one Ghostscript runs: " << gs.size();
    }

    const auto interrupted = Clock::now();
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitCli(pid), 130);
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(3));
    EXPECT_TRUE(processGone(gs[0]));
    EXPECT_THAT(readFile(run / "cli.out"), ::testing::HasSubstr("\"result\":\"cancelled\""));
    EXPECT_EQ(listFiles(out), std::vector<std::string>{});
    EXPECT_EQ(listFiles(in), std::vector<std::string>{"slow.pdf"});
    EXPECT_TRUE(fs::is_empty(temp));
}

} // namespace
