// The image panel: construction, the panel contract, its messages and the list.
#include "image/SPartMoudleImageController.h"

#include "framework/ModulePart.h"
#include "ui/DesktopOpen.h"
#include "ui/DropTarget.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/PdfPanelCommon.h"
#include "image/CiAdapterList.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QTreeView>

namespace pictavo {

// What the controller tells the panel. Loading calls come on the loading worker and only post.
class SPartMoudleImageController::View : public ICiBllView {
public:
    explicit View(SPartMoudleImageController& panel) : panel_(panel) {}
    void OnFileListChanged() override
    {
        // Before the controls exist there is nothing to update; uiInitialized is atomic because
        // the loading worker reads it.
        if (panel_.uiInitialized)
            PostMessage(panel_.mainWnd, WM_FILE_LIST_CHANGED);
    }
    void OnOutputDirChanged(const std::string&) override
    {
        // The folder-creation setting is read when posting and carried in the message as 1 or 0.
        PostMessage(panel_.mainWnd, WM_OUTPUT_DIR_CHANGED, GlobalSetting::Instance().doneCreatDir.load() ? 1 : 0);
    }
    void ShowBusyMask() override { PostMessage(panel_.mainWnd, WM_BUSY_MASK_SHOW); }
    void HideBusyMask() override { PostMessage(panel_.mainWnd, WM_BUSY_MASK_HIDE); }
    void OnRowResult(const CiImageItem&) override
    {
        // These two call the panel directly instead of posting a message.
        if (panel_.model_)
            panel_.model_->Refresh();
    }
    void OnBatchEnded(const CiBatchEnd& end) override { panel_.OnBatchEnded(end); }
    void OnClosePermitted() override
    {
        // closePermitted is set before WM_CLOSE, so the fallback timer in OnMainClose sees it and
        // does nothing.
        panel_.closePermitted = true;
        PostMessage(panel_.mainWnd, WM_CLOSE);
    }

private:
    SPartMoudleImageController& panel_;
};

// Brings results and pool notices from the workers to the window thread: a result waits
// there until it is handled (1227), pool notices are queued behind it (1956, 1957). Once the
// panel is gone the controller takes them itself. The panel pointer is only read and cleared
// on the window thread.
class SPartMoudleImageController::Sink : public IImgResultListener,
                                         public ITaskPoolListener,
                                         public std::enable_shared_from_this<Sink> {
public:
    Sink(SPartMoudleImageController* panel, CiBllMain& bll) : panel_(panel), bll_(bll) {}
    void Detach() { panel_ = nullptr; }

    void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) override
    {
        // The unique_ptr is wrapped in a shared_ptr so that the lambda and the message payload can
        // be copied.
        auto shared = std::make_shared<std::unique_ptr<CImgTaskResult>>(std::move(result));
        // Results use the waiting form, so the worker thread continues only after the window
        // thread has handled the result; pool notices are queued without waiting.
        Run([this, shared] { Deliver(Message{WM_IMAGE_RESULT, 0, 0, shared, nullptr}); }, true);
    }
    void OnTaskPoolMessage(int message, std::intptr_t, CTaskPool&) override
    {
        Run([this, message] { Deliver(Message{static_cast<UINT>(message), 0, 0, {}, nullptr}); }, false);
    }

private:
    // `self` keeps the sink alive until a queued call has run.
    template <class Fn>
    void Run(Fn fn, bool wait)
    {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object, or when already on the window thread, the call runs
        // inline; a blocking queued call made from the window thread itself would never return.
        if (!app || QThread::currentThread() == app->thread()) {
            fn();
            return;
        }
        QMetaObject::invokeMethod(app, [self = shared_from_this(), fn] { fn(); },
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    }
    void Deliver(Message msg)
    {
        // After Detach, deliveries still reach the controller directly, so results that arrive
        // while the panel is being destroyed are not lost.
        if (panel_) {
            panel_->OnCustomMessage(msg);
            return;
        }
        if (msg.id == WM_IMAGE_RESULT)
            bll_.HandleResult(std::move(*std::any_cast<std::shared_ptr<std::unique_ptr<CImgTaskResult>>>(msg.payload)));
        else
            bll_.HandlePoolMessage(static_cast<int>(msg.id));
    }
    SPartMoudleImageController* panel_;
    CiBllMain& bll_;
};

// The sink is shared because queued calls hold it beyond the panel's lifetime.
SPartMoudleImageController::SPartMoudleImageController(SDlgBaseWnd* mainWnd, SCtrlPart* host, CiBllMain& bll)
    : SPartMoudleImageUi(mainWnd, host), bll_(bll), view_(std::make_unique<View>(*this)),
      sink_(std::make_shared<Sink>(this, bll)), settings_(host, bll.Options())
{
    InitImageModule(ToUtf8(QCoreApplication::applicationFilePath()));
    bll_.SetView(view_.get());
    // The same sink serves as both the result listener and the pool listener.
    bll_.SetNotifyTargets(sink_, sink_);
}

SPartMoudleImageController::~SPartMoudleImageController()
{
    // Detach comes first, so any call still queued goes to the controller; only then are the
    // notify targets and the view unregistered.
    sink_->Detach();
    bll_.SetNotifyTargets(nullptr, nullptr);
    bll_.SetView(nullptr);
}

void SPartMoudleImageController::OnInitDialog(UINT, WPARAM, LPARAM)
{
    // Controls are built only once; later init calls just show the settings again, restart the
    // timer and redraw.
    if (!uiInitialized) {
        SetUpControls();
        uiInitialized = true;
    }
    settings_.Show();
    // Every 800 ms tick becomes a WM_IMAGE_PROGRESS through OnTimer.
    mainWnd->SetTimer(TIMER_IMAGE_PANEL, 800);
    OnFileListChanged();
}

void SPartMoudleImageController::SetUpControls()
{
    SetUpList();
    settings_.Wire([this] { BrowseOutputDir(); });
    convert_ = host->Find<QAbstractButton>("btn_img_convert");
    if (convert_)
        QObject::connect(convert_, &QAbstractButton::clicked, host, [this] { OnConvert(); });
    // The controller outlives the panel, so a batch may already be running when the controls are
    // built; the button text reflects that.
    SetConvertText(bll_.IsRunning() ? kTextBatchRunning : kTextBatchIdle);
    SetUpIntake();
    SetUpHelpLinks();
    total_ = host->Find<QProgressBar>("proTotalProgress");
    totalText_ = host->Find<QLabel>("txtTotalStatus");
    UpdateProgress();
}

void SPartMoudleImageController::SetUpList()
{
    // The model reads rows from the controller on demand; it is parented to host, so Qt deletes
    // it.
    model_ = new CiAdapterList([this] { return bll_.Rows(); }, host);
    auto* view = host->Find<QTreeView>("lv_image");
    if (!view)
        return;
    view->setModel(model_);
    auto* delegate = new CiListDelegate(view);
    view->setItemDelegate(delegate);
    QObject::connect(delegate, &CiListDelegate::buttonClicked, host,
                     [this](int row, CiListDelegate::Button button) { OnRowButton(row, button); });
    view->header()->setSectionResizeMode(CiAdapterList::ColName, QHeaderView::Stretch);
    view->header()->setStretchLastSection(false);
    // Room for three buttons, each with 8 of padding, plus 8 more: if kButtonSide were 24 the
    // column would be 3 × 32 + 8 = 104.
    view->header()->resizeSection(CiAdapterList::ColActions, 3 * (CiListDelegate::kButtonSide + 8) + 8);
    FitHeaderSections(view->header());
}

void SPartMoudleImageController::SetUpHelpLinks()
{
    // Both open the help page on the modes, which ships with the program.
    for (const char* name : {"lnk_helper", "lnk_cmpsSize_helper"})
        if (auto* link = host->Find<QLabel>(name)) {
            // The accessible name keeps the label's plain text before that text is turned into
            // HTML.
            link->setAccessibleName(link->text());
            link->setProperty("autoName", false);
            link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(HelpPageName(HelpPage::ImageModes)), link->text().toHtmlEscaped()));
            // External opening is off, so clicking runs OpenHelpPage rather than following the
            // href.
            link->setOpenExternalLinks(false);
            QObject::connect(link, &QLabel::linkActivated, host, [] { OpenHelpPage(HelpPage::ImageModes); });
        }
}

void SPartMoudleImageController::SetUpIntake()
{
    // Both the add button and the drop-area button open the file dialog.
    for (const char* name : {"btn_img_addfile", "btnDropfile"})
        if (auto* add = host->Find<QAbstractButton>(name))
            QObject::connect(add, &QAbstractButton::clicked, host, [this] { AddFiles(); });
    if (auto* folder = host->Find<QAbstractButton>("btn_img_addfolder"))
        QObject::connect(folder, &QAbstractButton::clicked, host, [this] { AddFolder(); });
    if (auto* empty = host->Find<QAbstractButton>("btnEmpty"))
        QObject::connect(empty, &QAbstractButton::clicked, host, [this] { OnEmpty(); });
    if (auto* area = host->Find<QWidget>("winImageDropall"))
        (new CDropTarget(*this, host))->Register(area);
}

LRESULT SPartMoudleImageController::OnCustomMessage(Message& msg)
{
    switch (msg.id) {
    case WM_IMAGE_PROGRESS: UpdateProgress(); break;
    case WM_IMAGE_RESULT:
        // The pointer form of any_cast yields null on a type mismatch, so a result message without
        // the expected payload is skipped but still marked handled.
        if (auto* result = std::any_cast<std::shared_ptr<std::unique_ptr<CImgTaskResult>>>(&msg.payload))
            bll_.HandleResult(std::move(**result));
        break;
    case WM_IMAGE_POOL_IDLE:
    case WM_IMAGE_POOL_GONE: bll_.HandlePoolMessage(static_cast<int>(msg.id)); break;
    case WM_BROWSE_OUTPUT_DIR: BrowseOutputDir(); break;
    // This case and the default return without SetMsgHandled, leaving the message unhandled for
    // others.
    case WM_MODULE_SHOWN: settings_.RedrawOutputSelector(); return 0;
    default: return 0;
    }
    SetMsgHandled(true);
    return 0;
}

void SPartMoudleImageController::OnTimer(int timerId)
{
    // Timers other than this panel's go to the base handler.
    if (timerId != TIMER_IMAGE_PANEL) {
        ISCtrlPartHandler::OnTimer(timerId);
        return;
    }
    SetMsgHandled(true);
    // The tick is sent as WM_IMAGE_PROGRESS, so the timer and other senders share one redraw path.
    SendMessage(mainWnd, WM_IMAGE_PROGRESS);
}

void SPartMoudleImageController::UpdateProgress()
{
    const CiBllMain::OverallProgress line = bll_.Progress();
    if (total_)
        total_->setValue(line.percent);
    if (totalText_)
        totalText_->setText(line.total == 0 ? Tr(kTextNoTasks) : FromUtf8(line.text));
    if (model_)
        model_->Refresh();
}

void SPartMoudleImageController::OnOutputDirChanged(bool)
{
    settings_.RedrawOutputSelector();
}

bool SPartMoudleImageController::OnShowModule(int, LPARAM)
{
    OnFileListChanged();
    return true;
}

bool SPartMoudleImageController::OnMainClose()
{
    // True lets the window close at once; false keeps it open until OnClosePermitted or the timer
    // below closes it.
    if (bll_.OnMainClose())
        return true;
    // The batch is cancelled and the window waits behind the busy mask for its end, but not
    // for ever: a picture that cannot be stopped is left behind when the program ends.
    QTimer::singleShot(kCloseWaitMs, host, [this] {
        if (closePermitted)
            return;
        // Workers are abandoned before saving, then the mask is hidden and the close is permitted
        // and posted, in that order.
        AbandonWorkersAtExit();
        bll_.Save();
        PostMessage(mainWnd, WM_BUSY_MASK_HIDE);
        closePermitted = true;
        PostMessage(mainWnd, WM_CLOSE);
    });
    return false;
}

bool SPartMoudleImageController::OnLeaveModule(const QString&)
{
    // A refusal keeps the user on this module, and the timer keeps running; it stops only when
    // leaving succeeds.
    if (!bll_.OnLeaveModule()) {
        ShowTip(Tr("提示"), Tr(kTextFinishFirst), Tr("确定"));
        return false;
    }
    mainWnd->KillTimer(TIMER_IMAGE_PANEL);
    return true;
}

void SPartMoudleImageController::OnFileListChanged()
{
    // Calls that arrive before the controls exist have nothing to show yet.
    if (!uiInitialized)
        return;
    const bool any = bll_.RowCount() > 0;
    // With an empty list, the file list and the clear button are hidden, the right column and help
    // links are disabled, and the drop button is shown; one row reverses all of these.
    for (const char* name : {"divFileList", "btnEmpty"})
        if (auto* w = host->Find<QWidget>(name))
            w->setVisible(any);
    for (const char* name : {"winImageRight", "divLinkHelper"})
        if (auto* w = host->Find<QWidget>(name))
            w->setEnabled(any);
    if (auto* drop = host->Find<QWidget>("btnDropfile"))
        drop->setVisible(!any);
    UpdateProgress();
    settings_.RedrawOutputSelector();
}

void SPartMoudleImageController::LoadFiles(std::vector<std::string> paths)
{
    // The panel passes itself as the file-list owner for the load.
    bll_.LoadFiles(*this, paths);
}

void RegisterImagePart()
{
    RegisterModulePart(SPartMoudleImageController::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
        // The panel created here uses the default controller, CiBllMain::Instance().
        return std::make_unique<SPartMoudleImageController>(mainWnd, host);
    });
}

} // namespace pictavo
