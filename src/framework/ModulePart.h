#pragma once
// The contract between the main window and a module panel. A panel is shown inside its host
// part; the main window calls only these operations, in the order the module manager fixes:
// OnLeaveModule of the old panel, OnInitDialog and OnShowModule of the new one. Panels reach the
// main window only through this contract and the messages they post to `mainWnd`.
#include "ui/SCtrlPart.h"
#include "framework/FileListLoading.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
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

// A panel whose list can say whether it holds files (decides the switch after loading).
class IFileListOwner {
public:
    virtual ~IFileListOwner() = default;
    virtual bool HasFiles() const = 0;
};

// Makes the panel of one module inside its host part.
using ModulePartFactory = std::function<std::unique_ptr<IModulePart>(SDlgBaseWnd* mainWnd, SCtrlPart* host)>;
// Panels register themselves here before the main window is created; a module without a
// registered panel gets a stand-in whose OnShowModule refuses.
void RegisterModulePart(int code, ModulePartFactory factory);
void UnregisterModulePart(int code);
// The factory registered for `code`; empty when there is none.
ModulePartFactory RegisteredModulePart(int code);

// Closing during a batch waits this long at most for the panel's workers to let go.
inline constexpr int kCloseWaitMs = 5000;
// A closing window that could not stop a worker within its bound marks it here: the program
// then ends without waiting for that worker (it would never join).
void AbandonWorkersAtExit();
bool WorkersAbandoned();

} // namespace pictavo
