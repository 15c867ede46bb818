#pragma once
// The module panels of the main window: created once, one of them current at a time.
#include "framework/ModulePart.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace pictavo {

class SDlgBaseWnd;

// The display name of a module code, untranslated ("首页" for codes without a module).
const char* ModuleDisplayNameSource(int code);
// The same, translated.
QString ModuleDisplayName(int code);

// A panel whose module is not available in this build.
class CUnbuiltPart : public IModulePart {
public:
    using IModulePart::IModulePart;
    void OnInitDialog(UINT, WPARAM, LPARAM) override {}
    void OnCommand(int, int, QObject*) override {}
    LRESULT OnCustomMessage(Message&) override { return 0; }
    void OnCopyData(WPARAM, LPARAM) override {}
    void OnOutputDirChanged(bool) override {}
    bool OnShowModule(int, LPARAM) override { return false; }
    bool OnMainClose() override { return true; }
    bool OnLeaveModule(const QString&) override { return true; }
    void OnFileListChanged() override {}
    // Nothing is accepted: every path is refused as unsupported.
    void LoadFiles(std::vector<std::string> paths) override;
};

class ModuleManager {
public:
    struct Slot {
        int code;
        const char* hostName;
    };
    // The four panel slots: image 1 "part_image", PDF compression 4 "part_pdf", PDF to image
    // 9 "part_pdf2image", image to PDF 10 "part_image2pdf".
    static const Slot kSlots[4];

    // Creates a panel for every slot whose host part exists below `root`.
    ModuleManager(SDlgBaseWnd* mainWnd, QWidget* root);
    ~ModuleManager();
    ModuleManager(const ModuleManager&) = delete;
    ModuleManager& operator=(const ModuleManager&) = delete;

    // Leaves the current panel (it may refuse) and makes the panel of `code` current (0: the
    // home page, no panel). False when the current panel refused or no panel has the code.
    bool Activate(int code);

    // Asks the current panel whether it may make way for `code` (a hand-over, before its
    // files load). The panel stays current and attached either way: the switch comes only
    // after loading, through Activate, and may not come at all when every file is refused.
    bool AskLeave(int code);

    IModulePart* Current() const { return current_; }
    int CurrentCode() const { return currentCode_; }
    IModulePart* Panel(int code) const;
    const std::map<int, QString>& EventNames() const { return eventNames_; }

private:
    // Makes `panel` its host's handler and sends the host WM_INITDIALOG.
    void Enter(IModulePart* panel);

    SDlgBaseWnd* mainWnd_;
    std::map<int, std::unique_ptr<IModulePart>> panels_;
    std::map<int, QString> eventNames_;
    IModulePart* current_ = nullptr;
    int currentCode_ = 0;
};

} // namespace pictavo
