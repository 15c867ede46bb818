#pragma once
// The contract between the main window and a module panel. A panel is shown inside its host
// part; the main window calls only these operations, in the order the module manager fixes:
// OnLeaveModule of the old panel, OnInitDialog and OnShowModule of the new one.
#include "app/SCtrlPart.h"
#include "framework/FileListLoading.h"

#include <QPoint>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

namespace pictavo {

class IModulePart : public ISCtrlPartHandler, public ILoadingFilePart {
public:
    IModulePart(SDlgBaseWnd* mainWnd, SCtrlPart* host) : ISCtrlPartHandler(mainWnd, host) {}
    ~IModulePart() override = default;

    // The output folder (or the global "doneCreatDir" setting) changed: redraw the selector.
    virtual void OnOutputDirChanged(bool doneCreatDir) = 0;
    // The panel has become current; false: the module cannot be shown.
    virtual bool OnShowModule(int code, LPARAM parameter) = 0;
    // The main window is closing: true lets it close now; false means the panel finishes its
    // own close, sets closePermitted and posts WM_CLOSE again.
    virtual bool OnMainClose() = 0;
    // Another module (its translated display name) is about to become current; true consents.
    virtual bool OnLeaveModule(const QString& targetName) = 0;
    // The list gained or lost entries.
    virtual void OnFileListChanged() = 0;

    std::atomic<bool> closePermitted{false};
};

// Receives drops of files on a window. `dropPoint` is the global position of the last drag
// event, set just before each call.
class IFileDropHandler {
public:
    virtual ~IFileDropHandler() = default;
    // The dropped local files (UTF-8 paths), or null when the drop carried no file list.
    virtual bool OnDropFiles(const std::vector<std::string>* files) = 0;
    virtual void OnDragEnter() = 0;
    virtual void OnDragLeave() = 0;

    QPoint dropPoint;
};

} // namespace pictavo
