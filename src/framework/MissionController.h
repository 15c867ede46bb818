#pragma once
// The start and cancel logic that every module controller shares. A controller keeps its
// settings and manager and calls these with the current setting values; when the answer
// carries a new output folder, the controller stores it in its settings and announces it
// (WM_OUTPUT_DIR_CHANGED in the window).
#include "framework/MissionManager.h"
#include "framework/Naming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

// The output settings the start needs.
struct OutputFolderChoice {
    std::int32_t outputType = 0; // 0 beside each source, 1 the custom folder
    std::string outputDir;       // the custom folder as configured
    bool doneCreatDir = false;   // the global setting that adds the product folder
    // Where a replacement folder may be proposed; unset: ListOutputDrives().
    std::optional<std::vector<std::string>> driveRoots;
};

struct StartOutcome {
    bool started = false;     // something was queued (Prepare: the batch may start)
    std::string newOutputDir; // non-empty: the folder to store, with a trailing '/'
    bool stillStopping = false; // a row's cancelled run has not ended yet: nothing started
};

// Told when a row is started again before its cancelled run has ended.
inline constexpr const char* kTextRowStillStopping = "该文件正在停止转换，请稍后再试。";

// Stores a folder the check proposed into the module's configured `outputDir`; passes the
// outcome on for the window to announce.
inline StartOutcome AdoptOutputDir(StartOutcome outcome, std::string& outputDir)
{
    if (!outcome.newOutputDir.empty())
        outputDir = outcome.newOutputDir;
    return outcome;
}

// The folder a mission writes into: the custom folder (output type 1) or the source's own,
// with one trailing '/', then the product folder when doneCreatDir is on. Empty for a
// relative folder, which would depend on the working directory.
std::string MissionOutputFolder(const std::string& source, std::int32_t outputType, const std::string& customDir,
                                bool doneCreatDir);

// The custom output folder's check before a start: for output type 1 the configured folder
// (plus the product folder when doneCreatDir is on) goes through CheckOutputFolder. `started`
// false means do not start. Output type 0 always passes.
StartOutcome PrepareOutputFolder(const OutputFolderChoice& choice, SUIShareCustom& ask,
                                 const std::string& productName = kProductFolder);

// The row button: phase 1 cancels the item; 0 or 2 checks the folder, resets the item and
// queues it. An item the manager still holds is not restarted (stillStopping).
StartOutcome ToggleMissionTask(CMissionManager& manager, CFileItemBase& item, std::int32_t phase,
                               const OutputFolderChoice& choice, SUIShareCustom& ask);

// The start button: false for an empty list or a refused folder; otherwise every item is
// reset and queued in list order, succeeded ones included (items the manager still holds
// are left as they are).
StartOutcome StartAllMissions(CMissionManager& manager, const std::vector<CFileItemBase*>& items,
                              const OutputFolderChoice& choice, SUIShareCustom& ask);

} // namespace pictavo
