/*
 * Runs one PDF-to-picture conversion in a worker. The program side packs the settings into a
 * "pdf2image" message, hands over an open descriptor of the source together with the output
 * folder, and relays the worker's events to the callbacks. The worker side unpacks the same keys,
 * runs CPDF2ImageConverter and answers with the paths of the pictures it wrote. Request and Params
 * must use the same keys, and the defaults in Params fill in any key the message lacks.
 */
#include "pdf2image/RemoteConvert.h"

#include "framework/SourceFile.h"
#include "framework/WorkerClient.h"

#include <cstdlib>

#include <unistd.h>

namespace pictavo {
namespace {

WireMessage Request(const CPDF2ImageConvertParam& p)
{
    WireMessage m("pdf2image");
    m.Set("source", p.sourcePath).Set("extension", p.extension).Set("outputDir", p.outputDir);
    // Booleans travel as 1 or 0, and Params reads any nonzero value back as true.
    m.Set("baseName", p.baseName).Set("dpi", p.dpi).Set("long", p.longPicture ? 1 : 0);
    m.Set("horizontal", p.horizontal ? 1 : 0).Set("pagesPerPicture", p.pagesPerPicture);
    m.Set("pageRange", p.pageRange).Set("memoryBudget", p.memoryBudget).Set("renderThreads", p.renderThreads);
    return m;
}

CPDF2ImageConvertParam Params(const WireMessage& m)
{
    CPDF2ImageConvertParam p;
    p.sourcePath = m.Get("source");
    p.extension = m.Get("extension", "jpg");
    p.outputDir = m.Get("outputDir");
    p.baseName = m.Get("baseName");
    // A missing key falls back to its default here: 192 dpi, "jpg", and the page range "1-".
    p.dpi = static_cast<int>(m.Int("dpi", 192));
    p.longPicture = m.Int("long") != 0;
    p.horizontal = m.Int("horizontal") != 0;
    p.pagesPerPicture = static_cast<int>(m.Int("pagesPerPicture"));
    p.pageRange = m.Get("pageRange", "1-");
    p.memoryBudget = m.Int("memoryBudget");
    p.renderThreads = static_cast<int>(m.Int("renderThreads"));
    return p;
}

} // namespace

std::vector<std::string> ConvertInWorker(const CPDF2ImageConvertParam& params, const std::atomic<bool>& cancel,
                                         const CPDF2ImageConverter::ProgressCallback& progress,
                                         const CPDF2ImageConverter::ErrorCallback& error)
{
    auto report = [&](int code, const std::string& message) {
        if (error)
            error(code, message, params.sourcePath);
    };
    // The worker gets this descriptor as job.source; when it cannot be opened, a parse-failure
    // error is reported and no outputs are returned.
    const int source = OpenSourceFile(params.sourcePath);
    if (source < 0) {
        report(kConvertErrorGeneral, kConvertTextParseFailed);
        return {};
    }
    WorkerJob job;
    job.request = Request(params);
    job.source = source;
    job.outputFolders = {params.outputDir};
    // The worker polls the caller's cancel flag through this callback.
    job.cancelled = [&cancel] { return cancel.load(); };
    job.onEvent = [&](const WireMessage& event) {
        // The percentage travels as text, written with std::to_string on the worker side and read
        // back here with strtod, which gives 0 for unparsable text.
        if (event.type == "progress" && progress)
            progress(std::strtod(event.Get("percent").c_str(), nullptr));
        else if (event.type == "error" && error)
            error(static_cast<int>(event.Int("code")), event.Get("message"), event.Get("detail"));
    };
    // The source descriptor is closed once RunInWorker returns, whatever the outcome.
    const WorkerOutcome outcome = RunInWorker(job);
    ::close(source);
    if (outcome.end == WorkerEnd::Done)
        return outcome.result.All("output");
    // A cancelled run reports the user-stopped text, and any other end that is not Done reports
    // the outcome's own reason.
    report(kConvertErrorGeneral, outcome.end == WorkerEnd::Cancelled ? kConvertTextUserStopped : outcome.reason);
    return {};
}

WireMessage RunPdf2ImageJob(IWorkerJobContext& context)
{
    CPDF2ImageConverter converter;
    // These callbacks turn the converter's progress and errors into event messages, which
    // ConvertInWorker's onEvent decodes on the program side.
    converter.SetProgressCallback([&context](double percent) {
        context.Send(WireMessage("progress").Set("percent", std::to_string(percent)));
    });
    converter.SetErrorCallback([&context](int code, const std::string& message, const std::string& detail) {
        context.Send(WireMessage("error").Set("code", code).Set("message", message).Set("detail", detail));
    });
    WireMessage answer;
    // Each path goes under the repeated key "output", and ConvertInWorker reads the paths back
    // with All("output").
    for (const std::string& output : converter.ConvertFile(Params(context.Request())))
        answer.Add("output", output);
    return answer;
}

} // namespace pictavo
