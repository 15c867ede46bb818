// The command line and its workers: a listing that a file holds up ends at Ctrl-C, and a front
// end that is killed takes its workers with it.
#include "CliRunner.h"
#include "WorkerSupport.h"
#include "common/TestDirs.h"
#include "common/TestPdf.h"

#include <gtest/gtest.h>

#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pictavo::test;

namespace {

// The first worker that `pid` starts, looked for while `pid` runs (at most `seconds`).
pid_t WaitForWorker(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20 && ::kill(pid, 0) == 0; ++i) {
        const std::vector<pid_t> workers = WorkerChildren(pid);
        if (!workers.empty())
            return workers.front();
        ::poll(nullptr, 0, 50);
    }
    return -1;
}

// Whether `pid` (a child of ours) ends within `seconds`; its exit status then.
bool EndsWithin(pid_t pid, int seconds, int& status)
{
    if (!WaitGone(pid, seconds))
        return false;
    status = WaitCli(pid);
    return true;
}

class CliWorkerTest : public TempDirTest {
protected:
    fs::path HugePdf()
    {
        fs::create_directories(tmp / "run");
        const fs::path path = tmp / "in" / "huge.pdf";
        writePdf(path, makePdf(1));
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::uint64_t{20} << 30)), 0);
        return path;
    }
};

TEST_F(CliWorkerTest, CtrlCEndsAListingThatAFileHoldsUp)
{
    const fs::path huge = HugePdf();
    const pid_t cli = StartCli({"pdf2image", "-q", "--yes", "-o", (tmp / "out").string(), huge.string()}, tmp / "run");
    ASSERT_GT(WaitForWorker(cli, 30), 0);
    ::kill(cli, SIGINT);
    int status = -1;
    ASSERT_TRUE(EndsWithin(cli, 3, status)) << "still listing 3 s after Ctrl-C";
    EXPECT_EQ(status, 130);
}

TEST_F(CliWorkerTest, AKilledFrontEndTakesItsWorkersWithIt)
{
    const fs::path huge = HugePdf();
    const pid_t cli = StartCli({"pdf2image", "-q", "--yes", "-o", (tmp / "out").string(), huge.string()}, tmp / "run");
    const pid_t worker = WaitForWorker(cli, 30);
    ASSERT_GT(worker, 0);
    ::kill(cli, SIGKILL);
    WaitCli(cli);
    EXPECT_TRUE(WaitGone(worker, 5)) << "the worker outlived its program";
}

} // namespace
