/*
 * Collects the outcome of each file and reports it three ways: a stderr line per file, a JSON
 * object per file on stdout with --json, and a progress bar redrawn on the same stderr row. All
 * the methods share one mutex, so engine threads may call Add and Progress concurrently. Every
 * stderr line first wipes any bar that is showing. A run calls SetTotal, then Add and Progress
 * while files are processed, then Finish for the counts and the failures grouped by reason;
 * ExitStatus is derived from the same counts.
 */
#include "cli/CliReport.h"

#include "ui/LocalText.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace pictavo::cli {

namespace {

// The counts at the end of a run; the window has no such line.
constexpr const char* kTextCliSummary = "成功 %1 个，失败 %2 个，取消 %3 个，未添加 %4 个";

// These names appear both in the JSON "result" field and on stderr; a value outside the four
// enumerators falls back to "failed".
const char* ResultName(FileResult r)
{
    switch (r) {
    case FileResult::Succeeded: return "succeeded";
    case FileResult::Failed: return "failed";
    case FileResult::Cancelled: return "cancelled";
    case FileResult::Refused: return "refused";
    }
    return "failed";
}

std::string BaseName(const std::string& path)
{
    // Only '/' separates folders: "dir/a.pdf" gives "a.pdf", and a name with no slash is kept
    // whole.
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The summary groups by the lead of an error text: details after a full-width colon (such
// as the file name inside a library message) would give every file its own group.
std::string ReasonOf(const std::string& error)
{
    auto colon = error.find("\xEF\xBC\x9A"); // "："
    // A colon at the very start keeps the whole text, so no reason is ever empty; for example,
    // "X：a.pdf" is grouped under "X".
    return colon == std::string::npos || colon == 0 ? error : error.substr(0, colon);
}

} // namespace

// The bar is drawn only when fd 2 is a terminal, so redirected logs get no carriage-return lines.
CliReport::CliReport(bool json, bool quiet) : json_(json), quiet_(quiet), terminal_(::isatty(2) == 1) {}

std::string CliReport::JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string CliReport::JsonLine(const FileOutcome& o) const
{
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string chains.
    std::string line = "{\"source\":";
    line.append(JsonString(o.source)).append(",\"result\":\"").append(ResultName(o.result));
    line.append("\",\"outputs\":[");
    for (std::size_t i = 0; i < o.outputs.size(); ++i)
        line.append(i ? "," : "").append(JsonString(o.outputs[i]));
    line.append("],\"errorCode\":").append(std::to_string(o.errorCode));
    line.append(",\"error\":").append(JsonString(o.error)).append("}");
    return line;
}

void CliReport::ClearBarLocked()
{
    if (barShown_) {
        // A carriage return followed by erase-to-end-of-line wipes the bar, so the next text
        // starts on a clean row.
        std::fputs("\r\033[K", stderr);
        barShown_ = false;
    }
}

void CliReport::Add(const FileOutcome& o)
{
    std::lock_guard lock(mutex_);
    // The counts are indexed in the enum's order: 0 succeeded, 1 failed, 2 cancelled, 3 refused.
    counts_[static_cast<int>(o.result)]++;
    if (o.result != FileResult::Succeeded)
        reasons_[ReasonOf(o.error)].push_back(o.source);
    // Refused files never joined the batch, so they do not advance the [done/total] counter.
    if (o.result != FileResult::Refused)
        ++done_;
    if (json_) {
        // JSON goes to stdout even with --quiet, which silences only stderr.
        std::fprintf(stdout, "%s\n", JsonLine(o).c_str());
        std::fflush(stdout);
    }
    if (quiet_)
        return;
    ClearBarLocked();
    std::string line;
    if (o.result == FileResult::Refused)
        line.append("refused ").append(o.source).append(": ").append(LocalStored(o.error));
    else
        line.append("[").append(std::to_string(done_)).append("/").append(std::to_string(total_)).append("] ")
            .append(ResultName(o.result)).append(" ").append(o.source);
    if (o.result == FileResult::Succeeded && !o.outputs.empty()) {
        line.append(" -> ").append(o.outputs.front());
        if (o.outputs.size() > 1)
            line.append(" (+").append(std::to_string(o.outputs.size() - 1)).append(")");
    } else if (o.result == FileResult::Failed || o.result == FileResult::Cancelled) {
        line.append(": ").append(LocalStored(o.error));
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CliReport::Progress(const std::string& name, double percent)
{
    std::lock_guard lock(mutex_);
    if (quiet_ || !terminal_)
        return;
    // Each 5% fills one of 20 cells, so 47.5% gives 9 '#' and 11 spaces; the clamp keeps a value
    // below 0 or above 100 inside the bar.
    int filled = static_cast<int>(percent / 5);
    std::string bar(static_cast<size_t>(std::clamp(filled, 0, 20)), '#');
    bar.resize(20, ' ');
    // The running file is shown as done_ + 1, capped at total_, so the last file shows 5/5 and
    // never 6/5.
    std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s %3.0f%%", bar.c_str(), std::min(done_ + 1, total_), total_,
                 BaseName(name).c_str(), percent);
    std::fflush(stderr);
    // The next stderr line from Add, Message or Finish checks this flag and clears the bar first.
    barShown_ = true;
}

void CliReport::Message(const std::string& text)
{
    std::lock_guard lock(mutex_);
    ClearBarLocked();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CliReport::Finish()
{
    std::lock_guard lock(mutex_);
    ClearBarLocked();
    auto [s, f, c, r] = counts_;
    if (json_) {
        // The JSON summary is printed even with --quiet.
        std::printf("{\"summary\":{\"succeeded\":%d,\"failed\":%d,\"cancelled\":%d,\"refused\":%d}}\n", s, f, c, r);
        std::fflush(stdout);
    }
    if (quiet_)
        return;
    const QString counts = QString::fromStdString(LocalText(kTextCliSummary)).arg(s).arg(f).arg(c).arg(r);
    std::fprintf(stderr, "%s\n", counts.toUtf8().constData());
    // There is one block for each distinct reason, with its sources numbered from 1, in the map's
    // iteration order.
    for (const auto& [reason, paths] : reasons_) {
        std::fprintf(stderr, "%s:\n", LocalStored(reason).c_str());
        int n = 0;
        for (const auto& p : paths)
            std::fprintf(stderr, "  %d. %s\n", ++n, p.c_str());
    }
}

int CliReport::ExitStatus() const
{
    std::lock_guard lock(mutex_);
    // For example, 5 succeeded and 1 refused gives 1, while only successes give 0.
    return counts_[1] == 0 && counts_[2] == 0 && counts_[3] == 0 ? 0 : 1;
}

} // namespace pictavo::cli
