// The lossless rewrite in a worker: qpdf parses the source and Ghostscript's result there.
#include "pdfcompress/QpdfRewrite.h"

#include "framework/WorkerClient.h"
#include "pdfcompress/RemoteRewrite.h"

#include <cstdlib>

namespace pictavo {

// Runs a "pdfrewrite" job with the input as the source and the output as an extra descriptor.
// Progress events from the worker are passed to hooks.progress. No RewriteStats are returned from
// this path.
RewriteCode LosslessRewriteInWorker(int inFd, int outFd, const RewriteHooks& hooks, std::string& error)
{
    WorkerJob job;
    job.request = WireMessage("pdfrewrite");
    job.source = inFd;
    job.files = {outFd};
    // RunInWorker is always given a callable; an empty hook becomes one that never asks to stop.
    job.cancelled = hooks.cancelled ? hooks.cancelled : [] { return false; };
    job.onEvent = [&hooks](const WireMessage& event) {
        if (event.type == "progress" && hooks.progress)
            hooks.progress(std::strtod(event.Get("fraction").c_str(), nullptr));
    };
    const WorkerOutcome outcome = RunInWorker(job);
    if (outcome.end == WorkerEnd::Cancelled)
        return RewriteCode::Cancelled;
    // Any end other than Done or Cancelled is reported as Unreadable, with the worker's reason as
    // the error.
    if (outcome.end != WorkerEnd::Done) {
        error = outcome.reason;
        return RewriteCode::Unreadable;
    }
    error = outcome.result.Get("error");
    // If the worker's answer has no "code", the result is Unreadable. The integer is cast straight
    // back into the enum, so both sides rely on the same order of RewriteCode values.
    return static_cast<RewriteCode>(outcome.result.Int("code", static_cast<int>(RewriteCode::Unreadable)));
}

WireMessage RunPdfRewriteJob(IWorkerJobContext& context)
{
    const WireMessage& request = context.Request();
    WireMessage answer;
    // The job expects exactly two descriptors, the input first and the output second. Any other
    // count answers WriteFailed without starting the rewrite.
    if (request.fds.size() != 2) {
        answer.Set("code", static_cast<int>(RewriteCode::WriteFailed));
        return answer;
    }
    RewriteHooks hooks;
    // Each report goes back to the client as a "progress" event whose fraction is text written by
    // std::to_string, which gives six decimal places.
    hooks.progress = [&context](double fraction) {
        context.Send(WireMessage("progress").Set("fraction", std::to_string(fraction)));
    };
    std::string error;
    const RewriteCode code = LosslessRewrite(request.fds[0], request.fds[1], hooks, error);
    answer.Set("code", static_cast<int>(code)).Set("error", error);
    return answer;
}

} // namespace pictavo
