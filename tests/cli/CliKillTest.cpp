// A run killed outright (a crash, the out-of-memory killer, kill -9) has no chance to clean
// up: whatever it leaves under a visible name must still be a whole result. Runs of every
// module are killed at random moments, and every visible file left is opened by an outside
// reader (qpdf and pdfinfo for PDFs, ImageMagick decoding every pixel for pictures). A hidden
// file left must be a temporary of ours that the journal names, so that a later start
// removes it. The moments come from a seed that is printed; PICTAVO_KILL_SEED repeats them.
#include "CliRunner.h"

#include "common/TestDirs.h"
#include "common/TestPdf.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace pictavo::test;
using Clock = std::chrono::steady_clock;

namespace {

bool Hidden(const std::string& relative)
{
    for (const auto& part : fs::path(relative))
        if (part.string().starts_with("."))
            return true;
    return false;
}

bool Succeeds(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why `file` is not a whole result; empty when it is.
std::string Damage(const fs::path& file)
{
    const std::string quoted = "'" + file.string() + "'";
    if (file.extension() == ".pdf") {
        if (!Succeeds("qpdf --check " + quoted))
            return "qpdf --check fails";
        if (!Succeeds("pdfinfo " + quoted))
            return "pdfinfo cannot read it";
        return {};
    }
    if (!Succeeds("/usr/bin/convert -regard-warnings " + quoted + " null:"))
        return "the picture does not decode";
    return {};
}

// Processes whose parent is this one: helpers of a killed run come to us as its subreaper.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self)
            children.push_back(pid);
    }
    ::closedir(proc);
    return children;
}

// Waits until every process the killed run left behind has ended; answers false when one
// was still running after `bound` (it is killed then).
bool ReapHelpers(std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const std::vector<pid_t> left = Children();
        if (left.empty())
            return true;
        if (Clock::now() > deadline) {
            for (pid_t pid : left)
                ::kill(pid, SIGKILL);
            while (::waitpid(-1, nullptr, 0) > 0) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The seed of this run's kill moments: PICTAVO_KILL_SEED when set, else a fresh one.
unsigned KillSeed()
{
    if (const char* given = std::getenv("PICTAVO_KILL_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

struct ModuleRuns {
    std::string module;
    std::vector<std::vector<std::string>> variants; // options of the runs, used in turn
};

class CliKillTest : public TempDirTest {
protected:
    fs::path in(const std::string& module) const { return tmp.path() / "in" / module; }

    void SetUp() override
    {
        TempDirTest::SetUp();
        // PDFs with pictures on their pages keep the renderer and Ghostscript busy.
        fs::create_directories(in("pdf2image"));
        writePdf(in("pdf2image") / "doc.pdf", makePdf(std::vector<PdfPage>(8, PdfPage{595, 842, 64})));
        fs::create_directories(in("compresspdf"));
        for (int i = 0; i < 2; ++i)
            writePdf(in("compresspdf") / ("doc" + std::to_string(i) + ".pdf"),
                     makePdf(std::vector<PdfPage>(4, PdfPage{595, 842, 300})));
        // Noise compresses badly, so encoding the pictures takes a while.
        for (const char* module : {"image2pdf", "compressimage"}) {
            fs::create_directories(in(module));
            const fs::path first = in(module) / "p0.png";
            ASSERT_EQ(std::system(("/usr/bin/convert -seed 3 -size 1000x750 xc:gray +noise Random '" +
                                   first.string() + "'").c_str()),
                      0);
            for (int i = 1; i < 3; ++i)
                fs::copy_file(first, in(module) / ("p" + std::to_string(i) + ".png"));
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void TearDown() override
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        TempDirTest::TearDown();
    }

    std::vector<std::string> Args(const ModuleRuns& m, std::size_t variant, const fs::path& out) const
    {
        std::vector<std::string> args{m.module, "-q", "--yes", "--no-subfolder", "-o", out.string()};
        const auto& options = m.variants[variant % m.variants.size()];
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(in(m.module).string());
        return args;
    }

    // Every visible file below `out` that is not a whole result, with the reason.
    static std::vector<std::string> Broken(const fs::path& out)
    {
        std::vector<std::string> broken;
        if (!fs::exists(out))
            return broken;
        for (const std::string& f : listFiles(out))
            if (!Hidden(f))
                if (std::string why = Damage(out / f); !why.empty())
                    broken.push_back(f + ": " + why + " (" + std::to_string(fs::file_size(out / f)) + " bytes)");
        return broken;
    }

    // Hidden files below `out` that no journal in the data folder names as a temporary of
    // ours: nothing would ever remove them.
    std::vector<std::string> Unjournalled(const fs::path& out) const
    {
        static const std::regex ours(R"(\.pictavo-[0-9a-f]{16}\.part)");
        std::set<std::string> journalled;
        for (const std::string& journal : listFiles(dataDir() / "journal")) {
            std::istringstream lines(readFile(dataDir() / "journal" / journal));
            for (std::string line; std::getline(lines, line);)
                journalled.insert(line);
        }
        std::vector<std::string> left;
        if (!fs::exists(out))
            return left;
        for (const std::string& f : listFiles(out))
            if (Hidden(f) && !(std::regex_match(fs::path(f).filename().string(), ours) &&
                               journalled.count((out / f).string()) != 0))
                left.push_back(f);
        return left;
    }
};

TEST_F(CliKillTest, EveryVisibleFileLeftByAKilledRunIsWhole)
{
    const ModuleRuns modules[] = {
        {"pdf2image",
         {{"--format", "png", "--dpi", "150"},
          {"--format", "jpg", "--dpi", "150", "--long"},
          {"--format", "bmp", "--dpi", "100"}}},
        {"compresspdf", {{"--level", "high"}, {"--ratio", "40"}, {"--level", "low"}}},
        {"image2pdf", {{}, {"--single"}, {"--compress"}}},
        {"compressimage", {{"--format", "jpg", "--size", "60K"}, {"--format", "png"}, {"--format", "bmp", "--scale", "50"}}},
    };
    const unsigned seed = KillSeed();
    std::printf("kill moments from seed %u (PICTAVO_KILL_SEED=%u repeats them)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fs::path runDir = tmp.path() / "run";
    fs::create_directories(runDir);

    for (const ModuleRuns& m : modules) {
        SCOPED_TRACE(m.module);
        for (std::size_t k = 0; k < m.variants.size(); ++k) {
            // A whole run first: it shows the variant converts, and how long its run lasts.
            const std::string name = m.module + std::to_string(k);
            const auto start = Clock::now();
            const CliRun whole = RunCli(Args(m, k, tmp.path() / "whole" / name), runDir);
            const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            ASSERT_EQ(whole.exitStatus, 0) << whole.err;
            EXPECT_TRUE(ReapHelpers(std::chrono::seconds(10)));

            const fs::path out = tmp.path() / "out" / name;
            const long at = std::uniform_int_distribution<long>(0, std::max<long>(length.count(), 50))(random);
            SCOPED_TRACE("variant " + std::to_string(k) + ", killed after " + std::to_string(at) + " ms of " +
                         std::to_string(length.count()));
            const int pid = StartCli(Args(m, k, out), runDir);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(at));
            ::kill(pid, SIGKILL);
            WaitCli(pid);
            EXPECT_TRUE(ReapHelpers(std::chrono::seconds(10))) << "a helper process outlived the killed run";
            EXPECT_EQ(Broken(out), std::vector<std::string>{});
            EXPECT_EQ(Unjournalled(out), std::vector<std::string>{});
        }
    }
}

} // namespace
