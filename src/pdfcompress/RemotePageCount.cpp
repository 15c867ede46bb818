// Page counts in a worker: a damaged PDF that makes poppler loop, crash or eat memory costs
// one file of the list.
#include "pdfcompress/PopplerPageCount.h"

#include "framework/SourceFile.h"
#include "framework/WorkerClient.h"

#include <unistd.h>

namespace pictavo {
// When the caller is already inside a worker, the file is counted in-process; otherwise the file
// is opened here and a "pdfpages" job is run with its descriptor and path. If gaveUp is given, it
// ends true only when the worker ended in any way other than Done.
std::optional<int> PopplerPageCount(const std::string& path, bool* gaveUp)
{
    if (gaveUp)
        *gaveUp = false;
    // The job handler below calls this same function from inside the worker, so this branch stops
    // it from starting a further worker.
    if (InWorker()) {
        const int fd = OpenSourceFile(path);
        if (fd < 0)
            return std::nullopt;
        std::optional<int> pages = PopplerPageCountOf(fd);
        ::close(fd);
        return pages;
    }
    const int source = OpenSourceFile(path);
    if (source < 0)
        return std::nullopt;
    WorkerJob job;
    job.request = WireMessage("pdfpages").Set("source", path);
    job.source = source;
    job.stallMilliseconds = kListingStallMilliseconds;
    const WorkerOutcome outcome = RunInWorker(job);
    ::close(source);
    if (gaveUp)
        *gaveUp = outcome.end != WorkerEnd::Done;
    // A "read" value of 0 means the worker could not count the pages. Its "pages" is then 0 and is
    // not a count.
    if (outcome.end != WorkerEnd::Done || outcome.result.Int("read") == 0)
        return std::nullopt;
    return static_cast<int>(outcome.result.Int("pages"));
}

WireMessage RunPdfPagesJob(IWorkerJobContext& context)
{
    WireMessage answer;
    const std::optional<int> pages = PopplerPageCount(context.Request().Get("source"));
    // Both fields are always set, so an unreadable file answers read=0 and pages=0.
    answer.Set("read", pages ? 1 : 0).Set("pages", pages.value_or(0));
    return answer;
}

} // namespace pictavo
