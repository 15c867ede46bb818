#pragma once
// The shared end of the three mission modules: take the files, start the batch, wait.
#include "cli/CliAsk.h"
#include "cli/CliBatch.h"
#include "cli/CliModule.h"
#include "framework/FileList.h"

namespace pictavo::cli {

// Answers the exit status. `start` runs the controller's StartAll on the listed items and
// says whether anything was queued.
template <class Item, class Start>
int RunMissionBatch(const CommonOptions& common, CliReport& report, TFileList<Item>& list, MissionBatch& batch,
                    CMissionManager& manager, Start&& start)
{
    IntakePaths(common.paths, list, report);
    if (Interrupted()) {
        report.Finish();
        return InterruptedExitStatus();
    }
    std::vector<CFileItemBase*> items(list.CFileList::Items());
    int status = report.ExitStatus();
    if (!items.empty()) {
        CliAsk ask(common.yes, report);
        if (start(ask))
            status = batch.Wait(manager, items);
        else {
            report.Message("Nothing was converted: the output folder was not accepted.");
            status = 1;
        }
    }
    report.Finish();
    return status;
}

} // namespace pictavo::cli
