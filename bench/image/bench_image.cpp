// Compresses every picture of a folder the way the image module's batch does (fast mode at
// the given strength, source format kept, the keyed pool with the module's worker limit) and
// prints "files seconds bytes failed workers" for the benchmark script:
//   bench_image INDIR OUTDIR [STRENGTH [WORKERS]]
#include "image/ImageOptions.h"
#include "image/ImgTasks.h"
#include "image/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pictavo;

namespace {

// Collects the outcome of every conversion and lets main block until the pool reports that its
// workers are gone. The same object is the result listener of each CConvertTask and the notify
// listener of the pool, so one mutex guards the counters and the done flag.
class Tally : public IImgResultListener, public ITaskPoolListener {
public:
    void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a succeeded result adds the size of its written file. Only the first failure is
        // printed to stderr; later ones are just counted, so one bad batch does not flood the log.
        if (result->status == kConvertSucceeded)
            bytes_ += fs::file_size(result->targetPath);
        else if (++failed_ == 1)
            std::fprintf(stderr, "%s: %s\n", result->sourcePath.c_str(), result->errorText.c_str());
    }
    void OnTaskPoolMessage(int message, std::intptr_t, CTaskPool&) override {
        // Every other pool message is ignored; only the end of the workers releases Wait.
        if (message != kMsgPoolWorkersGone)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a message that arrived before Wait was called, and spurious
        // wake-ups.
        cv_.wait(lock, [this] { return done_; });
    }
    // The counters are read without the mutex; main reads them only after Wait has returned and
    // the pool's scope has closed.
    std::uintmax_t bytes() const { return bytes_; }
    int failed() const { return failed_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::uintmax_t bytes_ = 0;
    int failed_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INDIR OUTDIR [STRENGTH [WORKERS]]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            sources.push_back(entry.path().string());
    // Sorting makes the order in which tasks are queued the same on every run.
    std::sort(sources.begin(), sources.end());
    fs::create_directories(argv[2]);

    CiImageOptions options;
    SetOutputFormat(options, kKeepFormatName);
    options.mode = kModeFast;
    // Without a third argument the strength is 0. atoi also gives 0 for text that is not a number.
    options.fastQuality = argc > 3 ? std::atoi(argv[3]) : 0;
    options.outputType = 1;
    options.dir = fs::absolute(argv[2]).string() + "/";
    const CiConvertArgs args = MakeConvertArgs(options, false);
    const int workers = argc > 4 ? std::atoi(argv[4]) : DefaultImageWorkerLimit();

    OnInitMagick(argv[0], {}, 0);
    auto tally = std::make_shared<Tally>();
    const auto start = std::chrono::steady_clock::now();
    {
        // The pool lives in its own scope, so its destruction happens before the end time is taken
        // and is counted in the seconds.
        CTaskPool pool(workers);
        pool.SetNotifyListener(tally);
        for (const std::string& source : sources)
            pool.AddTask("convert|" + source, std::make_shared<CConvertTask>(tally, args, source, nullptr));
        tally->Wait();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseImageMemory();
    std::printf("%zu %.3f %ju %d %d\n", sources.size(), seconds, tally->bytes(), tally->failed(), workers);
    // The exit code is 1 when any file failed, even though the totals are still printed.
    return tally->failed() == 0 ? 0 : 1;
}
