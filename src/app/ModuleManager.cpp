/*
 * Supplies module display names and the main window's panel set. The constructor makes one panel
 * per slot whose host exists, using a registered factory where one yields a panel and a
 * CUnbuiltPart otherwise. Activate and AskLeave move the current panel through OnLeaveModule and
 * Enter, and the destructor detaches panels still installed as handlers.
 */
#include "app/ModuleManager.h"

#include "app/LaunchArgs.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "framework/FileList.h"

#include <QWidget>

namespace pictavo {
// Code 0, code 11 and any other code without a case all fall to "首页".
const char* ModuleDisplayNameSource(int code)
{
    switch (code) {
    case kModuleCompressImage: return "图片压缩";
    case kModuleCompressVideo: return "视频压缩";
    case kModuleCompressPdf: return "PDF压缩";
    case kModulePdf2Image: return "PDF转图片";
    case kModuleImage2Pdf: return "图片转PDF";
    default: return "首页";
    }
}

QString ModuleDisplayName(int code)
{
    return Tr(ModuleDisplayNameSource(code));
}

// The loading flag is 1 for the whole loop. loadedCount counts the paths handled so far. The
// cancel request is checked only after a path is recorded, so the first path is always refused
// before a cancel takes effect.
void CUnbuiltPart::LoadFiles(std::vector<std::string> paths)
{
    ClearFailedFiles();
    loadedCount = 0;
    loading = 1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        currentIndex = static_cast<std::int32_t>(i);
        AddFailedFile(kReasonUnsupported, paths[i]);
        loadedCount = static_cast<std::int32_t>(i + 1);
        if (cancelRequested)
            break;
    }
    loading = 0;
}

const ModuleManager::Slot ModuleManager::kSlots[4] = {
    {kModuleCompressImage, "part_image"},
    {kModuleCompressPdf, "part_pdf"},
    {kModulePdf2Image, "part_pdf2image"},
    {kModuleImage2Pdf, "part_image2pdf"},
};

// eventNames_ also holds code 2, video compression, although no slot creates a panel for it.
ModuleManager::ModuleManager(SDlgBaseWnd* mainWnd, QWidget* root)
    : mainWnd_(mainWnd),
      eventNames_{{1, QStringLiteral("Image_compression")}, {2, QStringLiteral("Video_compression")},
                  {4, QStringLiteral("PDF_compression")}, {9, QStringLiteral("PDF_image")},
                  {10, QStringLiteral("image_PDF")}}
{
    for (const Slot& slot : kSlots) {
        auto* host = root->findChild<SCtrlPart*>(QLatin1String(slot.hostName));
        if (!host)
            continue;
        std::unique_ptr<IModulePart> panel;
        // A missing factory, or a factory that returns null, both lead to the CUnbuiltPart
        // fallback below.
        if (const ModulePartFactory make = RegisteredModulePart(slot.code))
            panel = make(mainWnd, host);
        if (!panel)
            panel = std::make_unique<CUnbuiltPart>(mainWnd, host);
        panels_[slot.code] = std::move(panel);
    }
}

// A host is cleared only while this panel is still its handler, so a host that was given another
// handler keeps it.
ModuleManager::~ModuleManager()
{
    for (auto& [code, panel] : panels_)
        if (panel->host && panel->host->Handler() == panel.get())
            panel->host->SetHandler(nullptr);
}

IModulePart* ModuleManager::Panel(int code) const
{
    const auto it = panels_.find(code);
    return it == panels_.end() ? nullptr : it->second.get();
}

bool ModuleManager::AskLeave(int code)
{
    if (!current_)
        return true;
    // On a refusal, current_ and the host attachment are left exactly as they were.
    if (!current_->OnLeaveModule(ModuleDisplayName(code)))
        return false;
    // Leaving stopped the panel's timers; it is set up again as if just shown.
    Enter(current_);
    // The parameter is 0 and currentCode_ is unchanged, because the panel stays current.
    current_->OnShowModule(currentCode_, 0);
    return true;
}

void ModuleManager::Enter(IModulePart* panel)
{
    panel->host->SetHandler(panel);
    Message init{WM_INITDIALOG, 0, 0, {}, nullptr};
    LRESULT ignored = 0;
    panel->host->HandleMessage(init, ignored);
}

bool ModuleManager::Activate(int code)
{
    if (current_) {
        if (!current_->OnLeaveModule(ModuleDisplayName(code)))
            return false;
        // The old panel's host is removed from the window's handler windows before any new panel
        // is attached.
        mainWnd_->RemoveHandlerWindow(current_->host);
    }
    // The old panel has already left at this point. A code without a panel therefore returns false
    // with no panel current.
    current_ = nullptr;
    if (code == kModuleHome) {
        currentCode_ = kModuleHome;
        return true;
    }
    IModulePart* panel = Panel(code);
    if (!panel)
        return false;
    current_ = panel;
    mainWnd_->AddHandlerWindow(panel->host);
    Enter(panel);
    currentCode_ = code;
    // The message is posted only after currentCode_ names the new module.
    PostMessage(mainWnd_, WM_MODULE_SHOWN);
    return true;
}

} // namespace pictavo
