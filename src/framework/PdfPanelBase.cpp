/*
 * Implements the panel behaviour shared by the PDF modules, with module specifics reached through
 * pure virtuals. File intake from buttons, folder picks and drops is posted as WM_LOAD_FILES
 * rather than loaded directly. A 1-second timer, started on show and killed on leave, drives
 * UpdateProgress. Worker threads report through OnMissionDone (tallied in results_) and
 * OnBatchEnd, which posts WM_MISSION_DONE; its handler shows the summary and returns the panel to
 * idle. converting_, masked_ and closing_ decide how the start button, the busy mask and window
 * closing behave.
 */
#include "framework/PdfPanelBase.h"

#include "ui/DropTarget.h"
#include "framework/ModulePart.h"
#include "ui/DesktopOpen.h"
#include "ui/Messages.h"
#include "ui/TaskbarProgress.h"
#include "ui/UiText.h"
#include "ui/WindowActivation.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/MissionManager.h"
#include "framework/PdfPanelCommon.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>

#include <chrono>

namespace pictavo {
namespace {

// Only an IDOK result counts as yes; any other dialog result is treated as no.
bool AskYes(const QString& line1, const QString& line2 = QString())
{
    SDlgTipChina tip(Tr("提示"), line1, line2, QString(), Tr("确认"), Tr("取消"));
    return tip.DoModal() == IDOK;
}

std::vector<std::string> ToPaths(const QStringList& chosen)
{
    std::vector<std::string> paths;
    for (const QString& path : chosen)
        paths.push_back(ToUtf8(path));
    return paths;
}

} // namespace

// Default picker; it is a static so every panel shares whatever picker is assigned.
CPdfPanelBase::FolderPicker CPdfPanelBase::pickFolder = [](QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString(), start);
};

// The accessor lambdas call the virtual OutputDir/OutputType only when invoked, which happens
// after construction, so they reach the derived module's settings.
CPdfPanelBase::CPdfPanelBase(SDlgBaseWnd* mainWnd, SCtrlPart* host, int moduleCode, Names names)
    : IModulePart(mainWnd, host), moduleCode_(moduleCode), names_(names),
      output_(host, [this]() -> std::string& { return OutputDir(); }, [this]() -> int& { return OutputType(); })
{
}

void CPdfPanelBase::OnInitDialog(UINT, WPARAM, LPARAM)
{
    // Controls are set up only once, but the file-list state is refreshed on every init.
    if (!uiInitialized) {
        SetUpControls();
        uiInitialized = true;
    }
    OnFileListChanged();
}

void CPdfPanelBase::SetUpControls()
{
    model_ = MakeModel();
    if (auto* view = host->Find<QTreeView>(names_.listView)) {
        view->setModel(model_);
        auto* delegate = new CTaskListDelegate(view);
        view->setItemDelegate(delegate);
        QObject::connect(delegate, &CTaskListDelegate::actionClicked, host,
                         [this](int row, CTaskListDelegate::Action action) { OnRowAction(row, action); });
        view->header()->setSectionResizeMode(CTaskListModel::ColName, QHeaderView::Stretch);
        view->header()->setStretchLastSection(false);
        // The page-selection column shows only when the module's column set gives it a visible
        // cell; the sections are fitted after hiding so hidden ones are skipped.
        view->setColumnHidden(CTaskListModel::ColPageSelection,
                              model_->Columns().selectionCell == CTaskListModel::ColumnSet::Cell::Hidden);
        FitHeaderSections(view->header());
    }
    SetUpSettingsControls();
    // The browse is posted rather than run, so the folder dialog opens from the message handler
    // (WM_BROWSE_OUTPUT_DIR) and not inside the combo box's activation signal.
    output_.SetUp([this] { PostMessage(mainWnd, WM_BROWSE_OUTPUT_DIR); });
    convert_ = host->Find<QAbstractButton>(names_.convert);
    if (convert_)
        QObject::connect(convert_, &QAbstractButton::clicked, host, [this] { OnConvert(); });
    SetUpIntakeButtons();
    total_ = host->Find<QProgressBar>("proTotalProgress");
    totalText_ = host->Find<QLabel>("txtTotalStatus");
    // Runs after the progress controls are found, so the first redraw fills them.
    output_.Redraw();
    UpdateProgress();
}

void CPdfPanelBase::SetUpIntakeButtons()
{
    for (const char* name : {"btnAdd", "btnDropfile"})
        if (auto* add = host->Find<QAbstractButton>(name))
            QObject::connect(add, &QAbstractButton::clicked, host, [this] { AddFiles(); });
    if (auto* folder = host->Find<QAbstractButton>("btnAddFolder"))
        QObject::connect(folder, &QAbstractButton::clicked, host, [this] { AddFolder(); });
    if (auto* empty = host->Find<QAbstractButton>("btnEmpty"))
        QObject::connect(empty, &QAbstractButton::clicked, host, [this] { OnEmpty(); });
    if (auto* area = host->Find<QWidget>(names_.dropArea)) {
        auto* target = new CDropTarget(*this, host);
        target->Register(area);
    }
}

void CPdfPanelBase::OnOutputChoice(int index)
{
    output_.Choose(index);
}

void CPdfPanelBase::BrowseOutputDir()
{
    // When busy, an empty string is passed so Browsed just restores the previous box choice.
    output_.Browsed(CanOperate(true) ? pickFolder(mainWnd, FromUtf8(OutputDir())) : QString());
}

LRESULT CPdfPanelBase::OnCustomMessage(Message& msg)
{
    switch (msg.id) {
    case WM_MISSION_DONE:
        SetMsgHandled(true);
        // lParam 1 comes from OnBatchEnd. The summary waits until no mission is running and is
        // skipped entirely while the window is closing.
        if (msg.lParam == 1) {
            if (MissionManager().runningCount() != 0)
                return 0;
            if (closing_)
                return 1;
            ShowBatchSummary();
        }
        return 0;
    case WM_BROWSE_OUTPUT_DIR:
        SetMsgHandled(true);
        BrowseOutputDir();
        return 0;
    case WM_MODULE_SHOWN:
        output_.Redraw();
        return 0;
    default:
        return 0;
    }
}

void CPdfPanelBase::OnTimer(int timerId)
{
    // Other timers go to the base handler; only TIMER_PROGRESS is handled here.
    if (timerId != TIMER_PROGRESS) {
        ISCtrlPartHandler::OnTimer(timerId);
        return;
    }
    SetMsgHandled(true);
    UpdateProgress();
}

void CPdfPanelBase::UpdateProgress()
{
    const OverallProgress line = ComputeOverallProgress(Files().Items());
    if (total_)
        total_->setValue(line.percent);
    if (totalText_)
        totalText_->setText(line.Text());
    TaskbarProgress& taskbar = TaskbarProgress::Instance();
    // Example: 3 started and 3 done sets the bar and then clears the taskbar state; with nothing
    // started, the state is cleared only when no load is in progress.
    if (line.started > 0) {
        taskbar.SetProgress(static_cast<quint64>(line.percent), 100);
        if (line.done >= line.started)
            taskbar.SetState(TaskbarProgress::NoProgress);
    } else if (loading.load() == 0) {
        taskbar.SetState(TaskbarProgress::NoProgress);
    }
    Refresh();
}

void CPdfPanelBase::Refresh()
{
    if (model_)
        model_->Refresh();
}

void CPdfPanelBase::OnOutputDirChanged(bool)
{
    output_.Redraw();
}

bool CPdfPanelBase::OnShowModule(int, LPARAM)
{
    mainWnd->SetTimer(TIMER_PROGRESS, 1000);
    return true;
}

bool CPdfPanelBase::OnMainClose()
{
    // closing_ is set first, so a batch end arriving during the wait skips the summary.
    closing_ = true;
    MissionManager().CancelAll();
    if (MissionManager().runningCount() == 0) {
        FinishClose();
        return true;
    }
    // A cancelled converter kills its child process and lets go within a second or two; the
    // window waits for that behind the busy mask, but never longer than kCloseWaitMs.
    PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
    // Returning false below keeps the window open; the poll re-posts WM_CLOSE once missions have
    // stopped or kCloseWaitMs has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    auto* poll = new QTimer(host);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, host, [this, poll, deadline] {
        const bool idle = MissionManager().runningCount() == 0;
        if (!idle && std::chrono::steady_clock::now() < deadline)
            return;
        // Both paths stop and release the timer before finishing the close, so the timeout cannot
        // fire twice.
        poll->stop();
        poll->deleteLater();
        if (!idle)
            AbandonWorkersAtExit(); // the program ends without waiting for them
        PostMessage(mainWnd, WM_BUSY_MASK_HIDE);
        FinishClose();
        PostMessage(mainWnd, WM_CLOSE);
    });
    poll->start();
    return false;
}

void CPdfPanelBase::FinishClose()
{
    Files().Clear();
    SaveSettings();
    closePermitted = true;
}

bool CPdfPanelBase::OnLeaveModule(const QString& targetName)
{
    // Passing false also refuses while single-row missions are running, not only during a batch.
    if (!CanOperate(false))
        return false;
    if (!Files().Empty()) {
        if (!AskYes(Tr("切换将清空当前列表文件"), Tr("是否确认切换至") + targetName + Tr("？")))
            return false;
        Files().Clear();
        OnFileListChanged();
    }
    // Checked again after clearing: a list that still holds items after Clear refuses the switch.
    if (!Files().Empty())
        return false;
    SaveSettings();
    mainWnd->KillTimer(TIMER_PROGRESS);
    return true;
}

void CPdfPanelBase::OnFileListChanged()
{
    if (!uiInitialized)
        return;
    // The file area, the empty button and the settings column show only with files; the big drop
    // button shows only without them.
    const bool any = !Files().Empty();
    if (auto* files = host->Find<QWidget>("divFileList"))
        files->setVisible(any);
    if (auto* empty = host->Find<QWidget>("btnEmpty"))
        empty->setVisible(any);
    if (auto* drop = host->Find<QWidget>("btnDropfile"))
        drop->setVisible(!any);
    if (auto* right = host->Find<QWidget>(names_.settingsColumn))
        right->setEnabled(any);
    Refresh();
}

void CPdfPanelBase::LoadFiles(std::vector<std::string> paths)
{
    // The callback posts WM_FILE_LIST_CHANGED only once the controls exist; before that,
    // OnInitDialog calls OnFileListChanged itself.
    LoadFilesInto(*this, paths, Files(), [this] {
        if (uiInitialized)
            PostMessage(mainWnd, WM_FILE_LIST_CHANGED);
    });
}

bool CPdfPanelBase::CanOperate(bool ignoreRunning)
{
    // Example: during a batch every action is refused; with only one row running,
    // ignoreRunning=true allows adding files while false refuses.
    if (!converting_ && (ignoreRunning || MissionManager().runningCount() == 0))
        return true;
    ShowBusyTip();
    return false;
}

void CPdfPanelBase::PostLoad(std::vector<std::string> paths)
{
    // Files are loaded later by the window's WM_LOAD_FILES handler; the module code travels with
    // the paths in the message.
    PostMessage(mainWnd, Message{WM_LOAD_FILES, 0, moduleCode_, std::move(paths), nullptr});
}

bool CPdfPanelBase::OnDropFiles(const std::vector<std::string>* files)
{
    // The hover look is cleared before any early return.
    OnDragLeave();
    // A null list skips the busy check so DroppedPaths can show its bad-path tip.
    if (files && !CanOperate(true))
        return false;
    std::vector<std::string> paths;
    if (!DroppedPaths(files, paths))
        return false;
    PostLoad(std::move(paths));
    return true;
}

void CPdfPanelBase::OnDragEnter()
{
    SetDropHover(host->Find<QWidget>("btnDropfile"), true);
}

void CPdfPanelBase::OnDragLeave()
{
    SetDropHover(host->Find<QWidget>("btnDropfile"), false);
}

void CPdfPanelBase::AddFiles()
{
    if (!CanOperate(true))
        return;
    const QStringList chosen = QFileDialog::getOpenFileNames(mainWnd, QString(), QString(), AddFilesFilter());
    if (!chosen.isEmpty())
        PostLoad(ToPaths(chosen));
}

void CPdfPanelBase::AddFolder()
{
    if (!CanOperate(true))
        return;
    const QString chosen = pickFolder(mainWnd, QString());
    if (chosen.isEmpty())
        return;
    std::vector<std::string> paths;
    CollectPaths(ToUtf8(chosen), paths);
    PostLoad(std::move(paths));
}

void CPdfPanelBase::OnEmpty()
{
    if (Files().Empty() || !CanOperate(false))
        return;
    if (!AskYes(Tr("是否从列表中移除所有文件？")))
        return;
    Files().Clear();
    OnFileListChanged();
    UpdateProgress();
}

void CPdfPanelBase::AnnounceOutputDir(const StartOutcome& outcome)
{
    if (!outcome.newOutputDir.empty())
        PostMessage(mainWnd, WM_OUTPUT_DIR_CHANGED, GlobalSetting::Instance().doneCreatDir.load() ? 1 : 0);
}

void CPdfPanelBase::SetConvertText(const char* text)
{
    if (convert_)
        convert_->setText(Tr(text));
}

void CPdfPanelBase::OnConvert()
{
    // A second press while converting is a stop: it cancels all missions and shows the mask once,
    // only if a worker is still running.
    if (converting_) {
        MissionManager().CancelAll();
        // The mask stays until the batch summary: the worker finishes its file first.
        if (!masked_ && MissionManager().runningCount() != 0) {
            masked_ = true;
            PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
        }
        return;
    }
    if (Files().Empty())
        return;
    CUIShareCustomDlg ask;
    const StartOutcome outcome = StartAllFiles(ask);
    // Announced before the started check, since a start that is refused may still have chosen a
    // new output folder.
    AnnounceOutputDir(outcome);
    if (!outcome.started)
        return;
    converting_ = true;
    SetConvertText(names_.busyText);
    TaskbarProgress::Instance().SetProgress(0, 100);
}

void CPdfPanelBase::OnRowAction(int row, CTaskListDelegate::Action action)
{
    CFileItemBase* item = Files().At(static_cast<std::size_t>(row));
    if (!item)
        return;
    switch (action) {
    case CTaskListDelegate::Action::Start: StartOrCancelRow(*item); break;
    case CTaskListDelegate::Action::OpenOutput: OpenRowOutput(*item); break;
    case CTaskListDelegate::Action::Remove: RemoveRow(row, *item); break;
    default: OnModuleRowAction(*item, row, action); break;
    }
}

void CPdfPanelBase::StartOrCancelRow(CFileItemBase& item)
{
    CUIShareCustomDlg ask;
    // The phase is read before the toggle, so the check below knows whether the click cancelled a
    // queued row.
    const std::int32_t phase = item.ReadState().phase;
    const StartOutcome outcome = ToggleRow(item, phase, ask);
    if (outcome.stillStopping) {
        ShowTip(Tr("提示"), Tr(kTextRowStillStopping), Tr("确定"));
        return;
    }
    if (phase == kPhaseQueued && MissionManager().runningCount() != 0) {
        // A short mask while the worker lets go of the cancelled file.
        PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
        // mainWnd is captured by value, so the delayed hide does not go through this panel.
        QTimer::singleShot(1000, host, [window = mainWnd] { PostMessage(window, WM_BUSY_MASK_HIDE); });
    }
    AnnounceOutputDir(outcome);
    UpdateProgress();
}

void CPdfPanelBase::OpenRowOutput(const CFileItemBase& item)
{
    const std::string output = item.OutputPath();
    std::error_code error;
    // Errors from the filesystem checks are kept in `error`; a path that cannot be checked counts
    // as missing.
    if (output.empty() || !std::filesystem::exists(output, error))
        ShowOutputMissingToast();
    else if (std::filesystem::is_directory(output, error))
        OpenFolderOrSay(output);
    else
        RevealOrSay(output);
}

bool CPdfPanelBase::RowRemovable(const CFileItemBase& item) const
{
    // All three must hold: the row is not queued, no mission holds it, and the list is not held by
    // a whole-list run.
    return item.ReadState().phase != kPhaseQueued && !item.InUse() && !Files().Held();
}

void CPdfPanelBase::RemoveRow(int row, const CFileItemBase& item)
{
    if (!RowRemovable(item)) {
        ShowBusyTip();
        return;
    }
    if (!AskYes(Tr("是否从列表中移除该文件？")))
        return;
    // A batch may have reached the row while the question was open.
    const auto index = static_cast<std::size_t>(row);
    // The modal question let messages run, so the row at `row` must still be the same item and
    // still removable before it is removed.
    if (Files().At(index) != &item || !RowRemovable(item) ||
        Files().Remove(index) != CFileList::RemoveResult::Removed) {
        ShowBusyTip();
        return;
    }
    OnFileListChanged();
    UpdateProgress();
}

void CPdfPanelBase::OnMissionDone(CFileItemBase& item)
{
    // The tally has its own lock; the window reads it only at the end of the batch.
    results_.Add(item);
}

void CPdfPanelBase::OnBatchEnd()
{
    PostMessage(mainWnd, WM_MISSION_DONE, 0, 1);
}

void CPdfPanelBase::ShowBatchSummary()
{
    // A copy of the tally is taken before the dialogs, and the tally is cleared only after them.
    const BatchResults::Counts counts = results_.Snapshot();
    const BatchSummary summary = SummarizeBatch(counts);
    const QString message = BatchSummaryText(summary, counts);
    // The batch may end while the window is minimised or behind others.
    BringWindowToFront(mainWnd, {});
    bool reveal = false;
    if (summary.outcome == BatchOutcome::Succeeded) {
        reveal = AskYes(message);
    } else if (summary.outcome == BatchOutcome::Mixed || summary.outcome == BatchOutcome::Failed) {
        SDlgErrorResult dialog(summary.dialogForm, message, summary.reasons, QString(), Tr("提示"));
        // For a mixed or failed batch, reveal needs both the OK button and the summary allowing
        // it; other outcomes show no dialog.
        reveal = dialog.DoModal() == IDOK && summary.offerReveal;
    }
    if (reveal)
        RevealFirstResult();
    results_.Clear();
    // converting_ is reset only here, so the start button stays a stop button until the summary
    // has run.
    converting_ = false;
    if (masked_) {
        masked_ = false;
        PostMessage(mainWnd, WM_BUSY_MASK_HIDE);
    }
    SetConvertText(names_.idleText);
    UpdateProgress();
}

void CPdfPanelBase::RevealFirstResult()
{
    // FindFirstResult takes const pointers, so the list's items are copied into a const vector
    // first.
    std::vector<const CFileItemBase*> items;
    for (CFileItemBase* item : Files().Items())
        items.push_back(item);
    if (const auto first = FindFirstResult(items))
        RevealOrSay(*first);
    else
        ShowOutputMissingToast();
}

} // namespace pictavo
