#pragma once
// The main window's road for files: WM_LOAD_FILES runs the loading dialog over the target
// panel; WM_LOAD_FILES_DONE closes it, lists the refused files and makes the module current.
#include "ui/SCtrlPart.h"

#include <string>
#include <vector>

namespace pictavo {

class SDlgLoadingFiles;
class SDlgMain;

class CFileIntake : public ISCtrlPartHandler {
public:
    // Installs the intake on the main window: its loading step and a handler window for the
    // done message. The intake lives as long as the window.
    static CFileIntake* Install(SDlgMain* main);

    // Runs the loading dialog for the panel of `code` (ignored while a dialog runs).
    void Load(std::vector<std::string> paths, int code);
    SDlgLoadingFiles* Dialog() const { return dialog_; }

    void OnInitDialog(UINT, WPARAM, LPARAM) override {}
    void OnCommand(int, int, QObject*) override {}
    LRESULT OnCustomMessage(Message& msg) override;
    void OnCopyData(WPARAM, LPARAM) override {}

private:
    CFileIntake(SDlgMain* main, SCtrlPart* host);
    void OnLoadDone(Message& msg);

    SDlgMain* main_;
    SDlgLoadingFiles* dialog_ = nullptr;
};

} // namespace pictavo
