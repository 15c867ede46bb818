/*
 * Tallies a batch's outcomes and decides what the end of the batch shows. Each Add call takes the
 * mutex, so workers may report at the same time, and Snapshot copies the tally under that same
 * lock. SummarizeBatch works only on such a copy, turning it into an outcome, a dialog form and a
 * message. FindFirstResult picks the output that a reveal opens.
 */
#include "framework/BatchResults.h"

#include <sys/stat.h>

namespace pictavo {

std::string FillCounts(std::string text, std::initializer_list<std::int64_t> counts)
{
    // Each count replaces the first remaining "%d". Counts beyond the placeholders are ignored,
    // and placeholders beyond the counts stay as they are: "%d of %d" with {3, 5} becomes "3 of
    // 5".
    for (std::int64_t value : counts) {
        const std::size_t at = text.find("%d");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, std::to_string(value));
    }
    return text;
}

std::size_t CountPaths(const ReasonMap& reasons)
{
    std::size_t count = 0;
    for (const auto& group : reasons)
        count += group.second.size();
    return count;
}

void BatchResults::AddSucceeded(const std::string& /*path*/)
{
    std::lock_guard<std::mutex> guard(lock_);
    ++counts_.succeeded;
}

void BatchResults::AddFailed(const std::string& path, const std::string& reason)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Failures are grouped by their reason text, so equal reasons share one group that lists the
    // paths in the order they were reported.
    counts_.reasons[reason].push_back(path);
    ++counts_.failed;
}

void BatchResults::AddCancelled(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    counts_.reasons[kReasonUserCancelled].push_back(path);
    ++counts_.cancelled;
}

void BatchResults::Add(const CFileItemBase& item)
{
    switch (item.result.load()) {
    case kResultSuccess: AddSucceeded(item.sourcePath); break;
    case kResultFailure: AddFailed(item.sourcePath, item.ErrorText()); break;
    case kResultCancelled: AddCancelled(item.sourcePath); break;
    default: break;
    }
}

void BatchResults::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Assigning a fresh Counts empties the reason groups as well as the three counters.
    counts_ = Counts();
}

BatchResults::Counts BatchResults::Snapshot() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return counts_;
}

BatchSummary SummarizeBatch(const BatchResults::Counts& counts)
{
    const std::int32_t s = counts.succeeded;
    const std::int32_t f = counts.failed;
    const std::int32_t c = counts.cancelled;
    BatchSummary summary;
    summary.reasons = counts.reasons;
    // Cancelled items do not prevent this outcome: s=4, f=0, c=2 still shows the plain success
    // tip.
    if (f == 0 && s > 0) {
        summary.outcome = BatchOutcome::Succeeded;
        summary.message = kTextExportSucceeded;
        summary.offerReveal = true;
    } else if (s > 0 && f > 0) {
        summary.outcome = BatchOutcome::Mixed;
        summary.dialogForm = 2;
        // With s=3, f=2, c=1 the cancelled text is chosen and becomes "...3...2...1...". The plain
        // text has only two placeholders, so c goes unused there.
        summary.message = FillCounts(c > 0 ? kTextExportSomeCancelled : kTextExportSome, {s, f, c});
        summary.offerReveal = true;
    } else if (s == 0 && c == 0 && f > 0) {
        // A batch in which nothing ran at all (everything cancelled while queued) shows nothing.
        summary.outcome = BatchOutcome::Failed;
        summary.dialogForm = 1;
        summary.message = kTextExportFailed;
    }
    return summary;
}

std::optional<std::string> FindFirstResult(const std::vector<const CFileItemBase*>& items)
{
    for (const CFileItemBase* item : items) {
        if (item->errorCode.load() != 0)
            continue;
        const std::string output = item->OutputPath();
        struct stat st {};
        if (!output.empty() && ::stat(output.c_str(), &st) == 0)
            return output;
    }
    return std::nullopt;
}

} // namespace pictavo
