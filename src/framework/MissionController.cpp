/*
 * Implements the start and cancel steps every controller shares. PrepareOutputFolder checks the
 * custom folder and reports a replacement. ToggleMissionTask and StartAllMissions call it once,
 * then reset items and queue them into the manager. MissionOutputFolder builds the folder a
 * mission writes into. Paths are handled as '/'-separated strings.
 */
#include "framework/MissionController.h"

namespace pictavo {
namespace {

std::string StripTrailingSlashes(std::string path)
{
    // A lone '/' is kept so the root never becomes empty: "/a//" gives "/a", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string CutLastComponent(const std::string& path)
{
    const std::string trimmed = StripTrailingSlashes(path);
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A slash at position 0 means the parent is the root: "/a" gives "/"; a path with no slash
    // gives empty.
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

std::string WithTrailingSlash(const std::string& path)
{
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

} // namespace

StartOutcome PrepareOutputFolder(const OutputFolderChoice& choice, SUIShareCustom& ask, const std::string& productName)
{
    StartOutcome outcome;
    // Only type 1 is checked; any other value passes unchecked.
    if (choice.outputType != 1) {
        outcome.started = true;
        return outcome;
    }
    std::string folder = choice.outputDir;
    // Only one trailing slash is removed here, unlike StripTrailingSlashes.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (choice.doneCreatDir)
        folder = WithTrailingSlash(folder) + productName;

    std::string result = choice.driveRoots ? CheckOutputFolder(folder, productName, ask, *choice.driveRoots)
                                           : CheckOutputFolder(folder, productName, ask);
    // An empty answer from the check means refused: `started` stays false and nothing else is set.
    if (result.empty())
        return outcome;

    std::string configured = folder;
    if (choice.doneCreatDir) {
        // Compare the folders the user chose, without the product folder added to both.
        result = CutLastComponent(result);
        configured = CutLastComponent(configured);
    }
    if (StripTrailingSlashes(result) != StripTrailingSlashes(configured))
        outcome.newOutputDir = WithTrailingSlash(StripTrailingSlashes(result));
    outcome.started = true;
    return outcome;
}

StartOutcome ToggleMissionTask(CMissionManager& manager, CFileItemBase& item, std::int32_t phase,
                               const OutputFolderChoice& choice, SUIShareCustom& ask)
{
    // A phase 1 item is queued or running; the cancel answers a default outcome with `started`
    // false.
    if (phase == kPhaseQueued) {
        manager.CancelTask(item);
        return {};
    }
    if (item.InUse()) {
        // Still winding down after a cancel: its mission must finish first.
        StartOutcome busy;
        busy.stillStopping = true;
        return busy;
    }
    StartOutcome outcome = PrepareOutputFolder(choice, ask);
    if (!outcome.started)
        return outcome;
    // The reset comes only after the folder passes, so a refused folder leaves the item's previous
    // state shown.
    item.ResetForStart();
    manager.AddTask(item);
    return outcome;
}

StartOutcome StartAllMissions(CMissionManager& manager, const std::vector<CFileItemBase*>& items,
                              const OutputFolderChoice& choice, SUIShareCustom& ask)
{
    if (items.empty())
        return {};
    StartOutcome outcome = PrepareOutputFolder(choice, ask);
    if (!outcome.started)
        return outcome;
    for (CFileItemBase* item : items) {
        // Held items are skipped without notice, unlike the row button, which reports
        // stillStopping.
        if (item->InUse())
            continue;
        item->ResetForStart();
        manager.AddTask(*item);
    }
    return outcome;
}

std::string MissionOutputFolder(const std::string& source, std::int32_t outputType, const std::string& customDir,
                                bool doneCreatDir)
{
    std::string folder = outputType == 1 ? customDir : FolderOf(source);
    // An empty or relative folder gives empty; for type 0 this includes a source with no directory
    // part.
    if (folder.empty() || folder.front() != '/')
        return {};
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The root keeps its single slash: "/" with the product folder becomes "/P/".
    if (folder != "/")
        folder += '/';
    if (doneCreatDir)
        folder += std::string(kProductFolder) + "/";
    return folder;
}

} // namespace pictavo
