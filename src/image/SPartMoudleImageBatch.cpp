// The image panel's batch: start and cancel, the row buttons, clearing, and the summary at
// the end of the batch.
#include "image/SPartMoudleImageController.h"

#include "ui/DesktopOpen.h"
#include "ui/UiText.h"
#include "ui/WindowActivation.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "framework/PdfPanelCommon.h"
#include "framework/SDlgErrorResult.h"
#include "image/CiAdapterList.h"

#include <QAbstractButton>
#include <QTimer>

#include <filesystem>

namespace pictavo {

void SPartMoudleImageController::SetConvertText(const char* text)
{
    // convert_ stays null if SetUpControls did not find the button, so the text is only set when
    // it exists.
    if (convert_)
        convert_->setText(Tr(text));
}

void SPartMoudleImageController::ShowRefusal(const CiStartResult& result)
{
    // A refusal that has its own tip text shows that tip; a busy row without one gets the busy
    // tip; any other refusal shows nothing.
    if (const char* tip = StartTipText(result.status))
        ShowTip(Tr("提示"), Tr(tip), Tr("确定"));
    else if (result.status == CiStartStatus::RowBusy)
        ShowBusyTip();
}

void SPartMoudleImageController::OnConvert()
{
    // While a batch runs, the same button cancels it; the button text returns to idle only in
    // OnBatchEnded, not here.
    if (bll_.IsRunning()) {
        // The mask stays until the batch has ended.
        bll_.CancelBatch();
        return;
    }
    CUIShareCustomDlg ask;
    const CiStartResult result = bll_.StartBatch(ask);
    if (!result.started()) {
        ShowRefusal(result);
        return;
    }
    // The text changes only after a start that actually happened.
    SetConvertText(kTextBatchRunning);
    UpdateProgress();
}

void SPartMoudleImageController::OnEmpty()
{
    // False from ClearRows means the rows cannot be cleared now, so the user is told to finish
    // first and the list is left as it was.
    if (!bll_.ClearRows()) {
        ShowTip(Tr("提示"), Tr(kTextFinishFirst), Tr("确定"));
        return;
    }
    OnFileListChanged();
}

void SPartMoudleImageController::OnRowButton(int row, CiListDelegate::Button button)
{
    // A row index from the delegate that has no item, or a missing model, makes the click do
    // nothing.
    const CiImageItem* item = model_ ? model_->Row(row) : nullptr;
    if (!item)
        return;
    // Path and action are copied before dispatch, because the handlers may change the rows and
    // leave item pointing at stale data.
    const std::string path = item->path;
    const int action = item->action;
    switch (button) {
    case CiListDelegate::Button::Start: OnItemAction(path, action); break;
    case CiListDelegate::Button::OpenDir: OnOpenFileDir(path); break;
    case CiListDelegate::Button::Remove: OnRemoveItem(path); break;
    default: break;
    }
}

void SPartMoudleImageController::OnItemAction(const std::string& path, int action)
{
    if (action == kRowActionCancel) {
        if (bll_.CancelRow(path)) {
            // A short mask while the worker lets go of the picture.
            PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
            // The mask is hidden after one second whether or not the worker has finished; host is
            // the timer's context, so the call is dropped if host is destroyed first.
            QTimer::singleShot(1000, host, [window = mainWnd] { PostMessage(window, WM_BUSY_MASK_HIDE); });
        }
        return;
    }
    CUIShareCustomDlg ask;
    const CiStartResult result = bll_.StartRow(path, ask);
    if (!result.started())
        ShowRefusal(result);
    // The progress line is redrawn even when the start was refused.
    UpdateProgress();
}

void SPartMoudleImageController::OnOpenFileDir(const std::string& path)
{
    const std::optional<CiImageItem> row = bll_.Row(path);
    std::error_code error;
    // Reveals only when the row still exists, has a target path and that file exists on disk;
    // every other case gets the missing-output toast.
    if (row && !row->targetPath.empty() && std::filesystem::exists(row->targetPath, error))
        RevealOrSay(row->targetPath);
    else
        ShowOutputMissingToast();
}

bool SPartMoudleImageController::OnRemoveItem(const std::string& path)
{
    // The list is redrawn only when a row was actually removed.
    if (!bll_.RemoveRow(path))
        return false;
    OnFileListChanged();
    return true;
}

void SPartMoudleImageController::OnBatchEnded(const CiBatchEnd& end)
{
    SetConvertText(kTextBatchIdle);
    UpdateProgress();
    // The batch may end while the window is minimised or behind others.
    BringWindowToFront(mainWnd, {});
    bool reveal = false;
    // On success a plain tip asks, and confirming reveals the first result; on mixed or failed
    // outcomes the error dialog reveals only if confirmed and the summary offers it; any other
    // outcome shows nothing.
    switch (end.summary.outcome) {
    case BatchOutcome::Succeeded: {
        SDlgTipChina tip(Tr("提示"), BatchSummaryText(end.summary, end.counts), QString(), QString(), Tr(kTextConfirm), Tr(kTextCancelButton));
        reveal = tip.DoModal() == IDOK;
        break;
    }
    case BatchOutcome::Mixed:
    case BatchOutcome::Failed: {
        SDlgErrorResult dialog(end.summary.dialogForm, BatchSummaryText(end.summary, end.counts), end.summary.reasons, QString(), Tr("提示"));
        reveal = dialog.DoModal() == IDOK && end.summary.offerReveal;
        break;
    }
    default: break;
    }
    if (reveal)
        RevealFirstResult();
}

void SPartMoudleImageController::RevealFirstResult()
{
    // With no result to reveal, the missing-output toast is shown instead.
    if (const auto first = bll_.FirstResultToReveal())
        RevealOrSay(*first);
    else
        ShowOutputMissingToast();
}

} // namespace pictavo
