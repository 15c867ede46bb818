// The child process under the runner, and the progress lines read from it.
#include "image2pdf/ChildProcess.h"
#include "image2pdf/ProgressLines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavo::test {
namespace {

// Runs the child to its end, reading as the runner does.
std::string RunToEnd(CChildProcess& child, int& exitCode)
{
    // Output from every read is appended here, so the caller gets the whole merged stream in the
    // order it arrived.
    std::string output;
    for (;;) {
        // Checking for exit before reading makes the last read happen after the child has ended,
        // so bytes it wrote just before exiting are still collected before the loop returns.
        const bool exited = child.TryReap(exitCode);
        if (!exited)
            child.WaitForOutput(10);
        // Every read, the final one included, is expected to succeed, even when nothing new has
        // arrived.
        EXPECT_TRUE(child.ReadAvailable(output));
        if (exited)
            return output;
    }
}

// The standard output is flushed before the error line is written, so the merged text has a fixed
// order. The probe value, with its space, semicolon and `$(x)`, comes back unchanged, so it
// reached the child as given.
TEST(ChildProcess, MergesOutputAndErrorAndGivesTheExitCode)
{
    CChildProcess child;
    ASSERT_EQ(child.Start({"/usr/bin/python3", "-c",
                           "import os, sys\nprint(os.environ['PICTAVO_PROBE'])\nsys.stdout.flush()\n"
                           "print('err', file=sys.stderr)\nsys.exit(5)"},
                          {{"PICTAVO_PROBE", "a b;$(x)"}}),
              kChildStarted);
    // Starts at -1 so that a code never written by TryReap cannot pass as 5.
    int exitCode = -1;
    EXPECT_EQ(RunToEnd(child, exitCode), "a b;$(x)\nerr\n");
    EXPECT_EQ(exitCode, 5);
}

TEST(ChildProcess, StartFailuresHaveTheirCodes)
{
    struct Case {
        std::vector<std::string> argv;
        int code;
    };
    // A path that does not exist is told apart as kChildNotFound; an argument as long as
    // kMaxCommandLineBytes, a file that cannot be executed and an empty argv all give
    // kChildStartFailed.
    const Case cases[] = {
        {{"/nonexistent/python3"}, kChildNotFound},
        {{"/usr/bin/python3", std::string(kMaxCommandLineBytes, 'x')}, kChildStartFailed},
        {{"/dev/null"}, kChildStartFailed},
        {{}, kChildStartFailed},
    };
    for (const Case& c : cases) {
        CChildProcess child;
        EXPECT_EQ(child.Start(c.argv, {}), c.code);
        // A failed start must leave nothing running.
        EXPECT_FALSE(child.Running());
    }
}

// The one descriptor handed over arrives as 3, whatever its number here; no other descriptor
// of ours does, even one opened without close-on-exec.
TEST(ChildProcess, PassesOneDescriptorAsThreeAndNoOther)
{
    char name[] = "/tmp/pictavo-passed-XXXXXX";
    // The file is unlinked at once, so it disappears when the last descriptor closes, while the
    // descriptor itself stays usable.
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    // This duplicate stays open across exec unless the child process closes it, so the listing
    // proves that only the handed-over descriptor reaches the child.
    const int stray = ::dup(file); // not close-on-exec
    ASSERT_GE(stray, 0);
    // The first round hands the file over and the second passes -1, so no descriptor is handed
    // over.
    for (const int passed : {file, -1}) {
        SCOPED_TRACE(passed);
        // Emptied each round so the second round cannot see the bytes the first one wrote.
        ASSERT_EQ(::ftruncate(file, 0), 0);
        CChildProcess child;
        ASSERT_EQ(child.Start({"/usr/bin/python3", "-c",
                               "import os\n"
                               "fds = sorted(int(n) for n in os.listdir('/proc/self/fd'))\n"
                               "print(fds)\n"
                               "try:\n"
                               "    os.write(3, b'through three')\n"
                               "except OSError:\n"
                               "    pass\n"},
                              {}, passed),
                  kChildStarted);
        int exitCode = -1;
        const std::string output = RunToEnd(child, exitCode);
        EXPECT_EQ(exitCode, 0);
        // Python's own listing descriptor is the one above the standard three (and 3).
        EXPECT_EQ(output, passed >= 0 ? "[0, 1, 2, 3, 4]\n" : "[0, 1, 2, 3]\n");
        char got[32] = {};
        // The child's write through 3 goes to the same open file, so its bytes can be read back
        // here from offset 0. With no descriptor passed, that write raises OSError, which the
        // script swallows, and the file stays empty.
        const ssize_t n = ::pread(file, got, sizeof got, 0);
        EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), passed >= 0 ? "through three" : "");
    }
    ::close(stray);
    ::close(file);
}

// The script runs within a worker's memory budget: a picture that needs more fails the script
// instead of taking the machine's memory.
TEST(ChildProcess, TheChildRunsWithinTheMemoryBudget)
{
    ::setenv("PICTAVO_WORKER_MEMORY_MB", "256", 1);
    // The budget is 256 MB: 64 MiB fits and the script exits 0, while 512 MiB makes bytearray
    // raise MemoryError and the script exits 1.
    const struct {
        int mebibytes;
        int exitCode;
    } cases[] = {{64, 0}, {512, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mebibytes);
        CChildProcess child;
        ASSERT_EQ(child.Start({"/usr/bin/python3", "-c",
                               "import sys\ntry:\n    b = bytearray(" + std::to_string(c.mebibytes) +
                                   " << 20)\nexcept MemoryError:\n    sys.exit(1)"},
                              {}),
                  kChildStarted);
        int exitCode = -1;
        RunToEnd(child, exitCode);
        EXPECT_EQ(exitCode, c.exitCode);
    }
    ::unsetenv("PICTAVO_WORKER_MEMORY_MB");
}

TEST(ChildProcess, TerminateEndsAndReapsTheChild)
{
    CChildProcess child;
    ASSERT_EQ(child.Start({"/usr/bin/python3", "-c", "import time\ntime.sleep(600)"}, {}), kChildStarted);
    // Kept so the process can be probed after Terminate.
    const pid_t pid = child.Pid();
    child.Terminate();
    EXPECT_FALSE(child.Running());
    // Signal 0 only probes for the process. -1 means the pid is gone, zombie included, so
    // Terminate also reaped it.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildProcess, TheChildDoesNotOutliveItsParent)
{
    // Orphans come to us, so that we can see how the grandchild ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The pipe carries the grandchild's pid from the forked parent back to the test.
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        CChildProcess child;
        // The sleep lasts far longer than the test, so an ending seen here comes from a signal and
        // not from the script finishing.
        if (child.Start({"/usr/bin/python3", "-c", "import time\ntime.sleep(120)"}, {}) != kChildStarted)
            ::_exit(1);
        const pid_t pid = child.Pid();
        (void)!::write(pids[1], &pid, sizeof pid);
        ::_exit(0); // no destructor: only the kernel can end the child now
    }
    ::close(pids[1]);
    pid_t grandchild = -1;
    // Blocks until the forked parent has started the child and written its pid.
    ASSERT_EQ(::read(pids[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(pids[0]);
    int status = 0;
    // Once the forked parent is reaped, its orphaned child is handed to this process as subreaper.
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    // This wait works only because of the subreaper setting; without it the orphan would belong to
    // another process and waitpid would fail.
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ProgressLines, FindsEveryProgressLineHoweverTheOutputIsCut)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::uint64_t> numbers;
    };
    // State is kept across Feed calls, and both \n and \r\n end a line. Finish reports a last line
    // that has no end. A 23-digit number that overflows is dropped, while 18446744073709551615
    // (the largest uint64) is kept. The explicit length 23 keeps the zero byte inside the string.
    const Case cases[] = {
        {"whole lines", {"Current image[1/3]\nCurrent image[2/3]\n"}, {1, 2}},
        {"split over reads", {"Current ima", "ge[1/3]\r\nCurrent image[2", "/3]\n"}, {1, 2}},
        {"several in one line", {"x Current image[3/3]Current image[0/3] y\n"}, {3, 0}},
        {"last line without end", {"Current image[1/1]"}, {1}},
        {"not a progress line", {"Current image[a/3]\nCurrent image[1/]\ncurrent image[1/3]\n"}, {}},
        {"too large", {"Current image[99999999999999999999999/1]\nCurrent image[18446744073709551615/1]\n"},
         {18446744073709551615ull}},
        {"zero byte ends the text", {std::string("ok\0Current image[1/1]\n", 23)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> seen;
        // Each number found is collected in order, so the check covers both order and count.
        CProgressLines lines([&](std::uint64_t n) { seen.push_back(n); });
        for (const std::string& chunk : c.chunks)
            lines.Feed(chunk);
        lines.Finish();
        EXPECT_EQ(seen, c.numbers);
    }
}

TEST(ProgressLines, KeepsTheLastOtherLine)
{
    // A null callback is accepted when only the kept line matters.
    CProgressLines lines(nullptr);
    lines.Feed("Current image[1/2]\nTraceback\n  bad picture: truncated\r\nCurrent image[2/2]\n");
    lines.Finish();
    // The last line that is not progress is kept with its leading spaces and without its \r, and
    // the progress line after it does not replace it.
    EXPECT_EQ(lines.LastOtherLine(), "  bad picture: truncated");
}

} // namespace
} // namespace pictavo::test
