#pragma once
// Runs one module's missions from the command line: the listener that reports each file,
// and the wait for the end of the batch with an interrupt (Ctrl-C, SIGTERM, SIGHUP) cancelling
// like the stop button.
#include "cli/CliReport.h"
#include "framework/FileList.h"
#include "framework/MissionManager.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace pictavo::cli {

// SIGINT (Ctrl-C), SIGTERM and SIGHUP set a flag that the waits below answer, so the run
// cancels like the stop button; a second one ends the process.
void InstallInterruptHandler();
bool Interrupted();
// 128 + the signal that stopped the run: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
int InterruptedExitStatus();

// Takes every PATH (folders walked depth first) into the list, reporting refusals.
void IntakePaths(const std::vector<std::string>& paths, CFileList& list, CliReport& report);

// The outcome of a finished item, as JSON and the summary show it.
FileOutcome OutcomeOf(const CFileItemBase& item, std::vector<std::string> outputs);

class MissionBatch : public IMissionListener {
public:
    // The outcomes a done notice stands for: the item's own, or, for a job that converts
    // several items at once, all of theirs.
    using Describe = std::function<std::vector<FileOutcome>(const CFileItemBase&)>;
    MissionBatch(CliReport& report, Describe describe);

    void OnMissionDone(CFileItemBase& item) override;
    void OnBatchEnd() override;

    // Waits until no item is queued or running, showing the running item's progress and
    // cancelling everything on an interrupt. Answers the exit status.
    int Wait(CMissionManager& manager, const std::vector<CFileItemBase*>& items);

private:
    CliReport& report_;
    Describe describe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
};

} // namespace pictavo::cli
