#pragma once
// What the command line tells: progress on stderr, one JSON object per file on stdout with
// --json, and the batch summary at the end.
#include "framework/ReasonMap.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pictavo::cli {

enum class FileResult { Succeeded, Failed, Cancelled, Refused };

struct FileOutcome {
    std::string source;
    FileResult result = FileResult::Succeeded;
    std::vector<std::string> outputs;
    std::int32_t errorCode = 0;
    std::string error;
};

class CliReport {
public:
    CliReport(bool json, bool quiet);

    void SetTotal(std::size_t total) { total_ = total; }
    // A file is known: printed at once. Safe from any thread.
    void Add(const FileOutcome& outcome);
    // The running file and its percentage, for the bar on a terminal.
    void Progress(const std::string& name, double percent);
    // A message for the user on stderr (never on stdout, which may carry JSON).
    void Message(const std::string& text);
    // The summary: counts and failures grouped by reason; JSON summary line with --json.
    void Finish();
    // 0 when no file was refused, failed or cancelled, else 1.
    int ExitStatus() const;

    static std::string JsonString(const std::string& text);

private:
    void ClearBarLocked();
    std::string JsonLine(const FileOutcome& outcome) const;

    bool json_;
    bool quiet_;
    bool terminal_;
    bool barShown_ = false;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::int32_t counts_[4] = {0, 0, 0, 0};
    ReasonMap reasons_;
    mutable std::mutex mutex_;
};

} // namespace pictavo::cli
