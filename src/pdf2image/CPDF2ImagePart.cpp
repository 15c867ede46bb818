#include "pdf2image/CPDF2ImagePart.h"

#include "app/DropTarget.h"
#include "app/ModuleManager.h"
#include "app/UiText.h"
#include "app/dialogs/SDlgBaseWnd.h"
#include "app/dialogs/SDlgTipChina.h"
#include "app/dialogs/SDlgToastOwn.h"
#include "app/settings/GlobalSetting.h"
#include "framework/PdfPanelCommon.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"
#include "pdf2image/PageRange.h"
#include "pdf2image/SDlgSelectPdfPage.h"
#include "pdfcompress/PdfPageCount.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

namespace pictavo {
namespace {

const char* const kQualityTexts[] = {"压缩品质（50%）", "普通品质（100%）", "标准品质（200%）", "高清品质（300%）",
                                     "超清品质（400%）"};
const char* const kIdleConvertText = "批量转换";

std::unique_ptr<CPDF2ImageFileItem> MakeItem(const std::string& path, Rejection& rejection)
{
    std::unique_ptr<CFileItemBase> item = MakePDF2ImageItem(path, rejection, CountPdfPages);
    return std::unique_ptr<CPDF2ImageFileItem>(static_cast<CPDF2ImageFileItem*>(item.release()));
}

// The page-selection button's text for an item.
QString SelectionSummary(const CPDF2ImageFileItem& item)
{
    const CPageSelection selection = EffectivePageSelection(item.PageSelection()).FittedTo(item.pageCount);
    switch (selection.Active()) {
    case CPageSelection::Choice::First:
        return Tr("前%d页").replace(QLatin1String("%d"), QString::number(selection.firstCount));
    case CPageSelection::Choice::Last:
        return Tr("后%d页").replace(QLatin1String("%d"), QString::number(selection.lastCount));
    case CPageSelection::Choice::OddEven: return Tr(selection.odd ? "奇数页" : "偶数页");
    case CPageSelection::Choice::Custom: {
        const std::string list = ParseCustomPageList(item.pageCount, selection.customText).normalized;
        if (!list.empty())
            return Tr("自定义:%s").replace(QLatin1String("%s"), FromUtf8(list));
        return Tr("自定义:共%d页").replace(QLatin1String("%d"), QString::number(item.pageCount));
    }
    default: return Tr("全部");
    }
}

// The summary's message in the window's language.
QString SummaryText(const BatchSummary& summary, const BatchResults::Counts& counts)
{
    if (summary.outcome != BatchOutcome::Mixed)
        return Tr(summary.message);
    QString text = Tr(counts.cancelled > 0 ? "导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下"
                                           : "导出完成！成功%d个，失败%d个，失败原因如下");
    for (int value : {counts.succeeded, counts.failed, counts.cancelled}) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    return text;
}

bool AskYes(const QString& line1, const QString& line2 = {})
{
    SDlgTipChina tip(Tr("提示"), line1, line2, QString(), Tr("确认"), Tr("取消"));
    return tip.DoModal() == IDOK;
}

} // namespace

CPDF2ImagePart::CPDF2ImagePart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                               const std::optional<std::filesystem::path>& iniPath)
    : IModulePart(mainWnd, host), list_({"pdf"}, MakeItem),
      controller_(iniPath ? std::make_unique<CPDF2ImageController>(*this, *iniPath)
                          : std::make_unique<CPDF2ImageController>(*this))
{
}

CPDF2ImagePart::~CPDF2ImagePart()
{
    // The manager waits for its worker, which still reports to this panel.
    controller_.reset();
}

void CPDF2ImagePart::OnInitDialog(UINT, WPARAM, LPARAM)
{
    if (uiInitialized) {
        OnFileListChanged();
        return;
    }
    SetUpControls();
    uiInitialized = true;
    OnFileListChanged();
}

void CPDF2ImagePart::SetUpControls()
{
    model_ = new CTaskListModel(
        list_,
        [](const CFileItemBase& item) {
            const auto& pdf = static_cast<const CPDF2ImageFileItem&>(item);
            return CTaskListModel::PageTexts{QString::number(pdf.pageCount), SelectionSummary(pdf)};
        },
        host);
    if (auto* view = host->Find<QTreeView>("divListView")) {
        view->setModel(model_);
        auto* delegate = new CTaskListDelegate(view);
        view->setItemDelegate(delegate);
        QObject::connect(delegate, &CTaskListDelegate::actionClicked, host,
                         [this](int row, CTaskListDelegate::Action action) { OnRowAction(row, action); });
        view->header()->setSectionResizeMode(CTaskListModel::ColName, QHeaderView::Stretch);
        view->header()->setStretchLastSection(false);
    }
    auto& settings = controller_->Settings();
    for (const char* name : {"radioPicFmtJPG", "radioPicFmtPNG", "radioPicFmtBMP"}) {
        auto* radio = host->Find<QRadioButton>(name);
        if (!radio)
            continue;
        const int data = ModuleCodeOf(radio);
        radio->setChecked(data == settings.picFmt);
        QObject::connect(radio, &QRadioButton::toggled, host, [this, data](bool on) {
            if (on)
                controller_->Settings().picFmt = data;
        });
    }
    FillQuality();
    if (auto* longPic = host->Find<QCheckBox>("checkOutputLongPicture")) {
        longPic->setChecked(settings.isLongPic == 1);
        QObject::connect(longPic, &QCheckBox::toggled, host,
                         [this](bool on) { controller_->Settings().isLongPic = on ? 1 : 0; });
    }
    outDir_ = host->Find<QComboBox>("cbx_outdir");
    if (outDir_) {
        outDir_->clear();
        outDir_->addItems({Tr("软件路径"), Tr("与源文件目录相同"), Tr("自定义目录")});
        lastOutputChoice_ = settings.outputType == 1 ? 0 : 1;
        outDir_->setCurrentIndex(lastOutputChoice_);
        QObject::connect(outDir_, QOverload<int>::of(&QComboBox::activated), host,
                         [this](int index) { OnOutputChoice(index); });
    }
    if (auto* open = host->Find<QAbstractButton>("btn_opendir"))
        QObject::connect(open, &QAbstractButton::clicked, host, [this] {
            const std::string folder = ToUtf8(OutputFolderText());
            std::filesystem::create_directories(folder);
            OpenFolder(folder);
        });
    convert_ = host->Find<QAbstractButton>("btnConvert");
    if (convert_)
        QObject::connect(convert_, &QAbstractButton::clicked, host, [this] { OnConvert(); });
    if (auto* add = host->Find<QAbstractButton>("btnAdd"))
        QObject::connect(add, &QAbstractButton::clicked, host, [this] { AddFiles(); });
    if (auto* drop = host->Find<QAbstractButton>("btnDropfile"))
        QObject::connect(drop, &QAbstractButton::clicked, host, [this] { AddFiles(); });
    if (auto* folder = host->Find<QAbstractButton>("btnAddFolder"))
        QObject::connect(folder, &QAbstractButton::clicked, host, [this] { AddFolder(); });
    if (auto* empty = host->Find<QAbstractButton>("btnEmpty"))
        QObject::connect(empty, &QAbstractButton::clicked, host, [this] { OnEmpty(); });
    if (auto* area = host->Find<QWidget>("winDropall")) {
        auto* target = new CDropTarget(*this, host);
        target->Register(area);
    }
    total_ = host->Find<QProgressBar>("proTotalProgress");
    totalText_ = host->Find<QLabel>("txtTotalStatus");
    RedrawOutputSelector();
    UpdateProgress();
}

void CPDF2ImagePart::FillQuality()
{
    quality_ = host->Find<QComboBox>("cbxPDFOutputDPI");
    if (!quality_)
        return;
    quality_->clear();
    for (std::size_t i = 0; i < kQualityDpis.size(); ++i) {
        quality_->addItem(Tr(kQualityTexts[i]), kQualityDpis[i]);
        if (kQualityDpis[i] == controller_->Settings().outputDpi)
            quality_->setCurrentIndex(static_cast<int>(i));
    }
    QObject::connect(quality_, QOverload<int>::of(&QComboBox::activated), host,
                     [this](int index) { controller_->Settings().outputDpi = quality_->itemData(index).toInt(); });
}

QString CPDF2ImagePart::OutputFolderText() const
{
    std::string folder = controller_->Settings().outputDir;
    if (GlobalSetting::Instance().doneCreatDir.load()) {
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        folder += std::string("/") + kProductFolder + "/";
    }
    return FromUtf8(folder);
}

void CPDF2ImagePart::RedrawOutputSelector()
{
    if (!outDir_)
        return;
    const int selection = outDir_->currentIndex();
    const QString folder = OutputFolderText();
    outDir_->setItemText(0, ShortenPathForBox(folder, outDir_));
    outDir_->setCurrentIndex(selection);
    const bool same = selection == 1;
    if (auto* open = host->Find<QAbstractButton>("btn_opendir"))
        open->setEnabled(!same);
    outDir_->setToolTip(same ? QString() : folder);
    controller_->Settings().outputType = same ? 0 : 1;
}

void CPDF2ImagePart::OnOutputChoice(int index)
{
    if (index == 2) {
        PostMessage(mainWnd, WM_BROWSE_OUTPUT_DIR);
        return;
    }
    lastOutputChoice_ = index;
    RedrawOutputSelector();
}

void CPDF2ImagePart::BrowseOutputDir()
{
    if (!CanOperate(true)) {
        outDir_->setCurrentIndex(lastOutputChoice_);
        return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(mainWnd, QString(), FromUtf8(controller_->Settings().outputDir));
    if (!chosen.isEmpty()) {
        std::string folder = ToUtf8(chosen);
        if (folder.back() != '/')
            folder += '/';
        std::filesystem::create_directories(folder);
        controller_->Settings().outputDir = folder;
        lastOutputChoice_ = 0;
    }
    if (outDir_)
        outDir_->setCurrentIndex(lastOutputChoice_);
    RedrawOutputSelector();
}

LRESULT CPDF2ImagePart::OnCustomMessage(Message& msg)
{
    switch (msg.id) {
    case WM_MISSION_DONE:
        SetMsgHandled(true);
        if (msg.lParam == 1) {
            if (controller_->Manager().runningCount() != 0)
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
        RedrawOutputSelector();
        return 0;
    default:
        return 0;
    }
}

void CPDF2ImagePart::OnTimer(int timerId)
{
    if (timerId != TIMER_PROGRESS) {
        ISCtrlPartHandler::OnTimer(timerId);
        return;
    }
    SetMsgHandled(true);
    UpdateProgress();
}

void CPDF2ImagePart::UpdateProgress()
{
    std::vector<CFileItemBase*> items = static_cast<CFileList&>(list_).Items();
    const OverallProgress line = ComputeOverallProgress(items);
    if (total_)
        total_->setValue(line.percent);
    if (totalText_)
        totalText_->setText(line.Text());
    if (model_)
        model_->Refresh();
}

void CPDF2ImagePart::OnOutputDirChanged(bool)
{
    RedrawOutputSelector();
}

bool CPDF2ImagePart::OnShowModule(int, LPARAM)
{
    mainWnd->SetTimer(TIMER_PROGRESS, 1000);
    return true;
}

bool CPDF2ImagePart::OnMainClose()
{
    closing_ = true;
    // The worker reports without the window thread, so waiting here cannot block it.
    controller_->Manager().CancelAll();
    controller_->Manager().WaitIdle();
    list_.Clear();
    controller_->Settings().Save();
    closePermitted = true;
    return true;
}

bool CPDF2ImagePart::OnLeaveModule(const QString& targetName)
{
    if (!CanOperate(false))
        return false;
    if (!list_.Empty()) {
        if (!AskYes(Tr("切换将清空当前列表文件") + QLatin1Char('\n') + Tr("是否确认切换至") + targetName + Tr("？")))
            return false;
        list_.Clear();
        OnFileListChanged();
    }
    if (!list_.Empty())
        return false;
    controller_->Settings().Save();
    mainWnd->KillTimer(TIMER_PROGRESS);
    return true;
}

void CPDF2ImagePart::OnFileListChanged()
{
    if (!uiInitialized)
        return;
    const bool any = !list_.Empty();
    if (auto* files = host->Find<QWidget>("divFileList"))
        files->setVisible(any);
    if (auto* empty = host->Find<QWidget>("btnEmpty"))
        empty->setVisible(any);
    if (auto* drop = host->Find<QWidget>("btnDropfile"))
        drop->setVisible(!any);
    if (auto* right = host->Find<QWidget>("winParamRight"))
        right->setEnabled(any);
    if (model_)
        model_->Refresh();
}

void CPDF2ImagePart::LoadFiles(std::vector<std::string> paths)
{
    LoadFilesInto(*this, paths, list_, [this] {
        if (uiInitialized)
            PostMessage(mainWnd, WM_FILE_LIST_CHANGED);
    });
}

bool CPDF2ImagePart::CanOperate(bool ignoreRunning)
{
    if (!converting_ && (ignoreRunning || controller_->Manager().runningCount() == 0))
        return true;
    ShowBusyTip();
    return false;
}

void CPDF2ImagePart::PostLoad(std::vector<std::string> paths)
{
    PostMessage(mainWnd, Message{WM_LOAD_FILES, 0, kModuleCode, std::move(paths), nullptr});
}

bool CPDF2ImagePart::OnDropFiles(const std::vector<std::string>* files)
{
    OnDragLeave();
    if (!files) {
        ShowTip(Tr("提示"), Tr("您选择的文件名或文件路径异常，请调整文件名或路径后再试"), Tr("确认"));
        return false;
    }
    if (!CanOperate(true))
        return false;
    std::vector<std::string> paths;
    for (const std::string& file : *files)
        CollectPaths(file, paths);
    PostLoad(std::move(paths));
    return true;
}

void CPDF2ImagePart::OnDragEnter()
{
    if (auto* drop = host->Find<QWidget>("btnDropfile"); drop && drop->isVisible()) {
        drop->setProperty("hover", true);
        drop->update();
    }
}

void CPDF2ImagePart::OnDragLeave()
{
    if (auto* drop = host->Find<QWidget>("btnDropfile")) {
        drop->setProperty("hover", false);
        drop->update();
    }
}

void CPDF2ImagePart::AddFiles()
{
    if (!CanOperate(true))
        return;
    const QStringList chosen = QFileDialog::getOpenFileNames(mainWnd, QString(), QString(), QStringLiteral("PDF File (*.pdf)"));
    if (chosen.isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& path : chosen)
        paths.push_back(ToUtf8(path));
    PostLoad(std::move(paths));
}

void CPDF2ImagePart::AddFolder()
{
    if (!CanOperate(true))
        return;
    const QString chosen = QFileDialog::getExistingDirectory(mainWnd);
    if (chosen.isEmpty())
        return;
    std::vector<std::string> paths;
    CollectPaths(ToUtf8(chosen), paths);
    PostLoad(std::move(paths));
}

void CPDF2ImagePart::OnEmpty()
{
    if (list_.Empty() || !CanOperate(false))
        return;
    if (!AskYes(Tr("是否从列表中移除所有文件？")))
        return;
    list_.Clear();
    OnFileListChanged();
    UpdateProgress();
}

void CPDF2ImagePart::OnConvert()
{
    if (converting_) {
        controller_->Manager().CancelAll();
        // The mask stays until the batch summary: the worker finishes its file first.
        if (!masked_ && controller_->Manager().runningCount() != 0) {
            masked_ = true;
            PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
        }
        return;
    }
    if (list_.Empty())
        return;
    CUIShareCustomDlg ask;
    const StartOutcome outcome = controller_->StartAll(static_cast<CFileList&>(list_).Items(), ask);
    if (!outcome.newOutputDir.empty())
        PostMessage(mainWnd, WM_OUTPUT_DIR_CHANGED, GlobalSetting::Instance().doneCreatDir.load() ? 1 : 0);
    if (!outcome.started)
        return;
    converting_ = true;
    if (convert_)
        convert_->setText(Tr("取消转换"));
}

void CPDF2ImagePart::OnRowAction(int row, CTaskListDelegate::Action action)
{
    CPDF2ImageFileItem* item = list_.At(static_cast<std::size_t>(row));
    if (!item)
        return;
    switch (action) {
    case CTaskListDelegate::Action::Start: {
        CUIShareCustomDlg ask;
        const std::int32_t phase = item->ReadState().phase;
        const StartOutcome outcome = controller_->ToggleTask(*item, phase, ask);
        if (phase == kPhaseQueued && controller_->Manager().runningCount() != 0) {
            // A short mask while the worker lets go of the cancelled file.
            PostMessage(mainWnd, WM_BUSY_MASK_SHOW);
            QTimer::singleShot(1000, host, [window = mainWnd] { PostMessage(window, WM_BUSY_MASK_HIDE); });
        }
        if (!outcome.newOutputDir.empty())
            PostMessage(mainWnd, WM_OUTPUT_DIR_CHANGED, GlobalSetting::Instance().doneCreatDir.load() ? 1 : 0);
        UpdateProgress();
        break;
    }
    case CTaskListDelegate::Action::OpenOutput: {
        const std::string output = item->OutputPath();
        std::error_code error;
        if (output.empty() || !std::filesystem::exists(output, error))
            ShowToast(Tr(kTextOutputMissing));
        else if (std::filesystem::is_directory(output, error))
            OpenFolder(output);
        else
            RevealInExplorer(output);
        break;
    }
    case CTaskListDelegate::Action::Remove:
        if (item->ReadState().phase == kPhaseQueued) {
            ShowBusyTip();
            return;
        }
        if (!AskYes(Tr("是否从列表中移除该文件？")))
            return;
        list_.Remove(static_cast<std::size_t>(row));
        OnFileListChanged();
        UpdateProgress();
        break;
    case CTaskListDelegate::Action::SelectPages:
        if (EditPageSelection(*item) && model_)
            model_->Refresh();
        break;
    default:
        break;
    }
}

void CPDF2ImagePart::OnMissionDone(CFileItemBase& item)
{
    // The tally has its own lock; the window reads it only at the end of the batch.
    results_.Add(item);
}

void CPDF2ImagePart::OnBatchEnd()
{
    PostMessage(mainWnd, WM_MISSION_DONE, 0, 1);
}

void CPDF2ImagePart::ShowBatchSummary()
{
    const BatchResults::Counts counts = results_.Snapshot();
    const BatchSummary summary = SummarizeBatch(counts);
    const QString message = SummaryText(summary, counts);
    bool reveal = false;
    if (summary.outcome == BatchOutcome::Succeeded) {
        reveal = AskYes(message);
    } else if (summary.outcome == BatchOutcome::Mixed || summary.outcome == BatchOutcome::Failed) {
        SDlgErrorResult dialog(summary.dialogForm, message, summary.reasons, QString(), Tr("提示"));
        reveal = dialog.DoModal() == IDOK && summary.offerReveal;
    }
    if (reveal) {
        std::vector<const CFileItemBase*> items;
        for (CFileItemBase* item : static_cast<CFileList&>(list_).Items())
            items.push_back(item);
        if (const auto first = FindFirstResult(items))
            RevealInExplorer(*first);
        else
            ShowToast(Tr(kTextOutputMissing));
    }
    results_.Clear();
    converting_ = false;
    if (masked_) {
        masked_ = false;
        PostMessage(mainWnd, WM_BUSY_MASK_HIDE);
    }
    if (convert_)
        convert_->setText(Tr(kIdleConvertText));
    UpdateProgress();
}

void RegisterPDF2ImagePart()
{
    RegisterModulePart(CPDF2ImagePart::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
        return std::make_unique<CPDF2ImagePart>(mainWnd, host);
    });
}

} // namespace pictavo
