// A worker that dies in the middle of a file: that file fails with a reason, nothing of it is
// left, and the next file converts in a new worker.
#include "WorkerSupport.h"
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "TestPictures.h"
#include "framework/WorkerClient.h"
#include "image/ImgTasks.h"
#include "pdf2image/CPDF2ImageConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <functional>

#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Kills this thread's worker with `signal` the first time it is called.
class Killer {
public:
    explicit Killer(int signal) : signal_(signal) {}
    void operator()()
    {
        if (done_)
            return;
        done_ = true;
        for (pid_t pid : test::WorkerChildren(::getpid()))
            ::kill(pid, signal_);
    }
    bool Done() const { return done_; }

private:
    int signal_;
    bool done_ = false;
};

// Kills at the engine's first word of progress (the program reads it while the worker waits for
// its next output, so the file cannot finish in between).
class KillingMonitor final : public IMonitorProgress {
public:
    explicit KillingMonitor(Killer& killer) : killer_(killer) {}
    bool Progress(const char*, std::int64_t, std::int64_t) override
    {
        killer_();
        return true;
    }
    bool IsCancelled() const override { return false; }

private:
    Killer& killer_;
};

struct Outcome {
    std::size_t outputs = 0;
    std::string error;
};

class WorkerCrashTest : public test::TempDirTest {
public:
    Outcome ConvertPdf(Killer* killer)
    {
        CPDF2ImageConverter converter;
        Outcome outcome;
        converter.SetProgressCallback([killer](double) {
            if (killer)
                (*killer)();
        });
        converter.SetErrorCallback([&outcome](int, const std::string& message, const std::string&) {
            outcome.error = message;
        });
        CPDF2ImageConvertParam params;
        params.sourcePath = (tmp / "many.pdf").string();
        params.outputDir = (tmp / "out").string();
        params.dpi = 72;
        outcome.outputs = converter.ConvertFile(params).size();
        return outcome;
    }

    Outcome ConvertPicture(Killer* killer)
    {
        CiConvertArgs args;
        args.formatName = "PNG";
        args.quality = 90;
        CImgConvertTask task(nullptr, args, nullptr);
        if (killer)
            task.AddMonitor(100, std::make_shared<KillingMonitor>(*killer));
        task.SetNextFreeName(true);
        CImgTaskResult result;
        result.sourcePath = (tmp / "photo.jpg").string();
        result.targetPath = (tmp / "out" / "photo.png").string();
        task.Run(result);
        return {result.status == kConvertSucceeded ? 1u : 0u, result.errorText};
    }
};

TEST_F(WorkerCrashTest, AKilledWorkerFailsOnlyItsFile)
{
    test::writePdf(tmp / "many.pdf", test::makePdf(60));
    test::DrawPhoto(tmp / "photo.jpg", 1200, 900);
    fs::create_directories(tmp / "out");
    const struct {
        const char* name;
        int signal;
        std::function<Outcome(WorkerCrashTest&, Killer*)> convert;
        std::size_t outputs;
    } cases[] = {
        {"PDF pages, SIGSEGV", SIGSEGV, &WorkerCrashTest::ConvertPdf, 60},
        {"PDF pages, SIGABRT", SIGABRT, &WorkerCrashTest::ConvertPdf, 60},
        {"a picture, SIGSEGV", SIGSEGV, &WorkerCrashTest::ConvertPicture, 1},
        {"a picture, SIGBUS", SIGBUS, &WorkerCrashTest::ConvertPicture, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Killer killer(c.signal);
        const Outcome killed = c.convert(*this, &killer);
        ASSERT_TRUE(killer.Done());
        EXPECT_EQ(killed.outputs, 0u);
        EXPECT_EQ(killed.error, kWorkerTextCrashed);
        EXPECT_TRUE(test::listFiles(tmp / "out").empty());  // nothing of the file stays

        const Outcome next = c.convert(*this, nullptr);
        EXPECT_EQ(next.outputs, c.outputs);
        EXPECT_EQ(next.error, "");
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out");
    }
}

// A worker goes with the thread that used it, and nothing it made stays.
TEST_F(WorkerCrashTest, NoWorkerOutlivesItsThread)
{
    test::writePdf(tmp / "many.pdf", test::makePdf(2));
    fs::create_directories(tmp / "out");
    const std::vector<pid_t> before = test::WorkerChildren(::getpid());
    std::vector<pid_t> seen;
    std::thread([&] {
        EXPECT_EQ(ConvertPdf(nullptr).outputs, 2u);
        for (pid_t pid : test::WorkerChildren(::getpid()))
            if (std::find(before.begin(), before.end(), pid) == before.end())
                seen.push_back(pid);
    }).join();
    ASSERT_EQ(seen.size(), 1u);  // the thread's own worker
    EXPECT_TRUE(test::WaitGone(seen.front(), 10));
    StopThreadWorker();
    EXPECT_TRUE(test::WorkerChildren(::getpid()).empty());
}

// A worker started ahead of its first job (while Ghostscript runs) serves that job; one that
// died before it is replaced, and the file does not notice.
TEST_F(WorkerCrashTest, APreparedWorkerServesTheNextJob)
{
    test::writePdf(tmp / "many.pdf", test::makePdf(3));
    fs::create_directories(tmp / "out");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed before its first job" : "used as it is");
        std::thread([&] {
            PrepareThreadWorker();
            const std::vector<pid_t> prepared = test::WorkerChildren(::getpid());
            ASSERT_EQ(prepared.size(), 1u);
            if (killed) {
                ::kill(prepared.front(), SIGKILL);
                ASSERT_TRUE(test::WaitGone(prepared.front(), 10));
            }
            EXPECT_EQ(ConvertPdf(nullptr).outputs, 3u);
            const std::vector<pid_t> used = test::WorkerChildren(::getpid());
            ASSERT_EQ(used.size(), 1u);
            EXPECT_EQ(used.front() == prepared.front(), !killed);
            StopThreadWorker();
        }).join();
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out");
    }
}

} // namespace
} // namespace pictavo
