/*
 * Runs file loading for the main window. Install hangs a hidden handler part on the window and
 * routes the window's load handler to Load, which runs the modal loading dialog over a module's
 * panel. When loading ends, the dialog's callback posts WM_LOAD_FILES_DONE. OnLoadDone then closes
 * the dialog, reports the refused files and may switch to the module.
 */
#include "app/FileIntake.h"

#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "framework/SDlgErrorResult.h"
#include "framework/SDlgLoadingFiles.h"

namespace pictavo {

CFileIntake::CFileIntake(SDlgMain* main, SCtrlPart* host) : ISCtrlPartHandler(main, host), main_(main) {}

CFileIntake* CFileIntake::Install(SDlgMain* main)
{
    auto* host = new SCtrlPart(main);
    host->setObjectName(QStringLiteral("part_file_intake"));
    host->hide();
    auto* intake = new CFileIntake(main, host);
    host->SetHandler(intake);
    // The intake is owned by the host part and is deleted when the host is destroyed.
    QObject::connect(host, &QObject::destroyed, [intake] { delete intake; });
    main->AddHandlerWindow(host);
    main->loadFilesHandler = [intake](std::vector<std::string> paths, int code) {
        intake->Load(std::move(paths), code);
    };
    return intake;
}

void CFileIntake::Load(std::vector<std::string> paths, int code)
{
    if (dialog_ && dialog_->Running())
        return;
    IModulePart* panel = main_->Manager() ? main_->Manager()->Panel(code) : nullptr;
    if (!panel)
        return;
    QObject* window = main_;
    auto afterLoad = [window, panel, code] {
        const auto* owner = dynamic_cast<const IFileListOwner*>(panel);
        // lParam is the module code only when the panel lists files afterwards, else -1, which
        // OnLoadDone never switches to.
        const LPARAM target = owner && owner->HasFiles() ? code : -1;
        PostMessage(window, Message{WM_LOAD_FILES_DONE, 0, target, panel->FailedFiles(), nullptr});
    };
    SDlgLoadingFiles dialog(std::move(paths), code, panel, std::move(afterLoad));
    // dialog_ points at this stack dialog only while DoModal runs, which is when the done message
    // can arrive and end it.
    dialog_ = &dialog;
    dialog.DoModal(main_->isVisible() ? main_ : nullptr);
    dialog_ = nullptr;
}

LRESULT CFileIntake::OnCustomMessage(Message& msg)
{
    if (msg.id != WM_LOAD_FILES_DONE)
        return 0;
    SetMsgHandled(true);
    OnLoadDone(msg);
    return 0;
}

void CFileIntake::OnLoadDone(Message& msg)
{
    if (dialog_ && dialog_->Running())
        dialog_->EndDialog(IDCLOSE);
    const ReasonMap* failed = std::any_cast<ReasonMap>(&msg.payload);
    // A payload that holds no ReasonMap counts as no refused files.
    const ReasonMap refused = failed ? *failed : ReasonMap{};
    if (!refused.empty()) {
        const QString text = Tr("%d 个文件导入失败，请检查失败原因")
                                 .replace(QLatin1String("%d"), QString::number(CountPaths(refused)));
        SDlgErrorResult dialog(SDlgErrorResult::kFormImport, text, refused, QString(), Tr("提示"));
        dialog.DoModal();
    }
    const int code = static_cast<int>(msg.lParam);
    if (code >= 1 && code <= 10 && main_->Manager() && code != main_->Manager()->CurrentCode())
        main_->SwitchModule(code, 0);
}

} // namespace pictavo
