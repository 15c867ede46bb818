/*
 * Runs a picture's analysis or conversion in a separate worker process and maps the worker's
 * answer back onto a CImgTaskResult. On the program's side, AnalyzeInWorker and ConvertInWorker
 * open the source, pack a WireMessage request, run it through RunInWorker, and then read the reply
 * with TakeResult or turn an abnormal end into an error with TakeFailure. On the worker's side,
 * RunImageInfoJob and RunImageConvertJob unpack the same keys, run the engine in that process with
 * RunHere, and pack the result with PutResult. The key names in PutArgs/TakeArgs and in
 * PutResult/TakeResult must stay matched, since each side reads only what the other wrote.
 * Progress flows back as "progress" events, sent by ForwardProgress and consumed by
 * ConvertInWorker's onEvent handler.
 */
#include "image/RemoteImage.h"

#include "framework/SourceFile.h"
#include "framework/WorkerClient.h"

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace pictavo {
namespace {

// TakeArgs on the worker side reads these same keys, so a field added here must also be read
// there.
void PutArgs(WireMessage& m, const CiConvertArgs& a)
{
    m.Set("formatName", a.formatName).Set("formatId", a.formatId).Set("width", a.width).Set("height", a.height);
    m.Set("scalePercent", a.scalePercent).Set("quality", a.quality).Set("targetBytes", a.targetBytes);
    m.Set("outputFolder", a.outputFolder).Set("outputType", a.outputType);
    m.Set("productSubfolder", a.productSubfolder).Set("disableOption", a.disableOption);
}

CiConvertArgs TakeArgs(const WireMessage& m)
{
    // Starts from default-constructed args and passes each default as the fallback, so a key
    // missing from the request keeps the struct's default.
    CiConvertArgs a;
    a.formatName = m.Get("formatName", a.formatName);
    a.formatId = static_cast<int>(m.Int("formatId", a.formatId));
    a.width = static_cast<int>(m.Int("width", a.width));
    a.height = static_cast<int>(m.Int("height", a.height));
    a.scalePercent = static_cast<int>(m.Int("scalePercent", a.scalePercent));
    a.quality = static_cast<int>(m.Int("quality", a.quality));
    // targetBytes and outputFolder use the one-argument form, so a missing key yields Int's and
    // Get's own default rather than the struct's.
    a.targetBytes = m.Int("targetBytes");
    a.outputFolder = m.Get("outputFolder");
    a.outputType = static_cast<int>(m.Int("outputType", a.outputType));
    a.productSubfolder = static_cast<int>(m.Int("productSubfolder", a.productSubfolder));
    a.disableOption = static_cast<int>(m.Int("disableOption", a.disableOption));
    return a;
}

void PutResult(WireMessage& m, const CImgTaskResult& r)
{
    // sourcePath is not sent, because the caller already holds it and TakeResult never reads it.
    m.Set("status", r.status).Set("targetPath", r.targetPath).Set("cancelled", r.cancelled);
    m.Set("width", r.width).Set("height", r.height).Set("sizeText", r.sizeText);
    m.Set("dimensionText", r.dimensionText).Set("errorText", r.errorText);
    m.Set("errorCode", static_cast<int>(r.errorCode));
}

void TakeResult(const WireMessage& m, CImgTaskResult& r)
{
    // Only status and targetPath fall back to the caller's current values when absent; every other
    // field is overwritten even if the reply lacks it.
    r.status = static_cast<int>(m.Int("status", r.status));
    r.targetPath = m.Get("targetPath", r.targetPath);
    r.cancelled = static_cast<int>(m.Int("cancelled"));
    r.width = static_cast<unsigned>(m.Int("width"));
    r.height = static_cast<unsigned>(m.Int("height"));
    r.sizeText = m.Get("sizeText");
    r.dimensionText = m.Get("dimensionText");
    r.errorText = m.Get("errorText");
    // The error code travels as a plain int and is cast back to the enum here.
    r.errorCode = static_cast<ImgError>(m.Int("errorCode"));
}

// A worker that ended the file: the reason, under the code that fits it.
void TakeFailure(const WorkerOutcome& outcome, CImgTaskResult& r)
{
    // A worker stopped for exceeding memory or CPU is reported as TooLarge; every other end it is
    // given is reported as Damaged, with the worker's reason as the text.
    r.errorText = outcome.reason;
    r.errorCode = outcome.end == WorkerEnd::Memory || outcome.end == WorkerEnd::Cpu ? ImgError::TooLarge
                                                                                     : ImgError::Damaged;
}

// The worker's side: every step of the engine's progress goes on to the program, as often as
// the row's share changes or a tenth of a step is done.
class ForwardProgress final : public IMonitorProgress {
public:
    // The cell holds the shared percentage that the task updates; the cancel cell is the task's
    // flag, which IsCancelled reads.
    ForwardProgress(IWorkerJobContext& context, ProgressCell cell, CancelCell cancel)
        : context_(context), cell_(std::move(cell)), cancel_(std::move(cancel))
    {
    }
    bool Progress(const char* tag, std::int64_t done, std::int64_t total) override
    {
        // Throttling example: with total 1000, step is 100, so done 250 and done 280 both fall in
        // step 2 and the second call sends nothing if the value and tag are unchanged; done 300
        // reaches step 3 and sends.
        const int value = cell_->load();
        // Taking the max with 1 keeps the divisor nonzero when total is below 10 or zero; every
        // distinct done value then counts as its own step.
        const std::int64_t step = std::max<std::int64_t>(1, total / 10);
        if (value == sent_ && done / step == lastStep_ && tag == lastTag_)
            return true;
        sent_ = value;
        lastStep_ = done / step;
        lastTag_ = tag ? tag : "";
        // Returns true either way, so this monitor never stops the work by itself.
        context_.Send(WireMessage("progress").Set("value", value).Set("tag", lastTag_).Set("done", done).Set("total", total));
        return true;
    }
    bool IsCancelled() const override { return cancel_->load(); }

private:
    IWorkerJobContext& context_;
    ProgressCell cell_;
    CancelCell cancel_;
    // The -1 starting values make the first call differ from the "last sent" state, so it always
    // sends.
    int sent_ = -1;
    std::int64_t lastStep_ = -1;
    std::string lastTag_;
};

} // namespace

int AnalyzeInWorker(CImgTaskResult& result)
{
    const int source = OpenSourceFile(result.sourcePath);
    // 2 is the failure return and 0 the success return; a source that cannot be opened never
    // starts a worker.
    if (source < 0) {
        result.status = kAnalyzeFailed;
        result.errorCode = ImgError::NotFound;
        result.errorText = ImgStatus::Fail(ImgError::NotFound, result.sourcePath).text;
        return 2;
    }
    WorkerJob job;
    job.request = WireMessage("imginfo").Set("source", result.sourcePath);
    job.source = source;
    job.stallMilliseconds = kListingStallMilliseconds;
    // The descriptor is closed after RunInWorker returns, whatever the outcome.
    const WorkerOutcome outcome = RunInWorker(job);
    ::close(source);
    if (outcome.end != WorkerEnd::Done) {
        result.status = kAnalyzeFailed;
        TakeFailure(outcome, result);
        return 2;
    }
    TakeResult(outcome.result, result);
    // A reply can arrive and still carry a non-success status; that also returns 2, with the error
    // fields TakeResult copied in.
    return result.status == kAnalyzeSucceeded ? 0 : 2;
}

bool ConvertInWorker(CImgConvertTask& task, CImgTaskResult& result)
{
    const ProgressCell& progress = task.Progress();
    const CancelCell& cancel = task.CancelFlag();
    // The args are a copy, so resolving the keep-format choice for this source leaves the task's
    // own args unchanged.
    CiConvertArgs args = task.Args();
    ResolveKeepFormat(args, result.sourcePath);
    // An empty source path skips the open; the -1 then leads to the NotFound branch below without
    // starting a worker.
    const int source = result.sourcePath.empty() ? -1 : OpenSourceFile(result.sourcePath);
    WorkerJob job;
    job.request = WireMessage("imgconvert").Set("source", result.sourcePath).Set("target", result.targetPath);
    job.request.Set("nextFree", task.NextFreeName() ? 1 : 0);
    PutArgs(job.request, args);
    job.source = source;
    // The only output folder granted to the worker is the target's parent folder.
    job.outputFolders = {std::filesystem::path(result.targetPath).parent_path().string()};
    // Without the next-free-name search, the exact target name was reserved by the caller; it is
    // passed as reserved here and removed again below if the job fails.
    if (!task.NextFreeName())
        job.reserved = {result.targetPath};
    bool stopped = false;
    // stopped is set by the event handler when an extra monitor refuses or reports itself
    // cancelled; either that or the task's cancel flag cancels the worker.
    job.cancelled = [&] { return stopped || (cancel && cancel->load()); };
    job.onEvent = [&](const WireMessage& event) {
        if (event.type != "progress")
            return;
        if (progress)
            progress->store(std::max(progress->load(), static_cast<int>(event.Int("value"))));
        const std::string tag = event.Get("tag");
        // Each extra monitor sees the raw done/total counts, and a single refusal is enough to
        // stop the whole job.
        for (const auto& [stage, monitor] : task.ExtraMonitors())
            if (monitor && (!monitor->Progress(tag.c_str(), event.Int("done"), event.Int("total")) ||
                            monitor->IsCancelled()))
                stopped = true;
    };
    WorkerOutcome outcome;
    if (source >= 0 && !result.targetPath.empty())
        outcome = RunInWorker(job);
    else
        outcome.end = WorkerEnd::Crashed;  // reported below as the engine reports a missing source
    if (source >= 0)
        ::close(source);
    if (outcome.end == WorkerEnd::Done) {
        TakeResult(outcome.result, result);
    } else {
        // What the engine would have removed: the caller's reservation.
        if (!task.NextFreeName() && !result.targetPath.empty())
            RemoveOutputFile(result.targetPath);
        result.status = kConvertFailed;
        const bool cancelled = outcome.end == WorkerEnd::Cancelled;
        result.cancelled = cancelled ? 1 : 0;
        if (cancelled) {
            result.errorCode = ImgError::Cancelled;
            result.errorText = ImgErrorLead(ImgError::Cancelled);
        } else if (source < 0 || result.targetPath.empty()) {
            result.errorCode = ImgError::NotFound;
            result.errorText = result.sourcePath.empty() || result.targetPath.empty()
                                   ? std::string("源文件或目标文件路径为空")
                                   : ImgStatus::Fail(ImgError::NotFound, result.sourcePath).text;
        } else {
            TakeFailure(outcome, result);
        }
    }
    // The bar is set to 100 on every path, success or failure, so the row always shows as
    // finished.
    if (progress)
        progress->store(100);
    // Always returns true; success or failure is carried in result.status.
    return true;
}

WireMessage RunImageInfoJob(IWorkerJobContext& context)
{
    CImgTaskResult result;
    result.sourcePath = context.Request().Get("source");
    // On the worker side the analysis runs in this process, and only the packed result crosses
    // back.
    CImgAnalyzeTask().RunHere(result);
    WireMessage answer;
    PutResult(answer, result);
    return answer;
}

WireMessage RunImageConvertJob(IWorkerJobContext& context)
{
    const WireMessage& request = context.Request();
    // The cell is shared: the task writes its percentage into it and ForwardProgress reads it.
    auto cell = std::make_shared<std::atomic<int>>(0);
    CImgConvertTask task(nullptr, TakeArgs(request), cell);
    task.SetNextFreeName(request.Int("nextFree") != 0);
    // Registering ForwardProgress as a monitor is what relays each engine progress step to the
    // program as a "progress" event.
    task.AddMonitor(100, std::make_shared<ForwardProgress>(context, cell, task.CancelFlag()));
    CImgTaskResult result;
    result.sourcePath = request.Get("source");
    result.targetPath = request.Get("target");
    // The conversion runs here, inside the worker; the answer goes back when this job function
    // returns.
    task.RunHere(result);
    WireMessage answer;
    PutResult(answer, result);
    return answer;
}

} // namespace pictavo
