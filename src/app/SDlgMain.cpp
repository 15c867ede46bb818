/*
 * Implements the single main window: a frameless, translucent window with a drawn shadow, holding
 * the caption and bottom bars, the home cards and the module panels. Create builds it once and
 * sends WM_INITDIALOG, which runs Initialise. After that, work flows through messages handled in
 * OnMessage: module switches, file loads, hand-offs from the local socket and the busy mask.
 * Hand-offs wait in the inbox until WM_MAIN_READY sets readyFlag. Every close is routed through
 * OnClose, which asks first, clears the temporary folders and lets the current panel postpone the
 * close.
 */
#include "app/SDlgMain.h"

#include "app/CSingleExe.h"
#include "ui/DesktopOpen.h"
#include "ui/DropTarget.h"
#include "app/HandOff.h"
#include "app/HandOffFrame.h"
#include "app/HandOffInbox.h"
#include "app/HomeCards.h"
#include "app/LaunchArgs.h"
#include "app/MainParts.h"
#include "app/ModuleManager.h"
#include "app/RuntimeFolder.h"
#include "ui/TaskbarProgress.h"
#include "ui/UiText.h"
#include "ui/WindowActivation.h"
#include "ui/WindowFrame.h"
#include "ui/dialogs/SDlgFileComSet.h"
#include "ui/dialogs/SDlgMoDal.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/settings/DataFolder.h"
#include "framework/FileList.h"
#include "framework/Naming.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QWindow>

namespace pictavo {
namespace {

// The one main window. Create sets it, and Destroy and the destructor clear it.
SDlgMain* g_main = nullptr;

// Id 1000 is the home button, and 1000 plus a module code is that module's button, so the ids run
// 1000 to 1010.
bool IsModuleButtonId(int id) { return id >= 1000 && id <= 1010; }

} // namespace

SDlgMain* SDlgMain::Instance()
{
    return g_main;
}

SDlgMain* SDlgMain::Create(const std::vector<std::string>& args, SplashLink* splash, const std::string& socketPath)
{
    // A second Create returns the existing window and ignores its new arguments.
    if (g_main)
        return g_main;
    g_main = new SDlgMain(args, splash, socketPath);
    // The message is sent rather than posted, so Initialise has run before Create returns.
    SendMessage(g_main, WM_INITDIALOG);
    return g_main;
}

void SDlgMain::Destroy()
{
    delete g_main;
    g_main = nullptr;
}

SDlgMain::SDlgMain(const std::vector<std::string>& args, SplashLink* splash, const std::string& socketPath)
    : SDlgBaseWnd(nullptr, Qt::Window | Qt::FramelessWindowHint), splash_(splash), socketPath_(socketPath)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    setProperty("shadowMargin", kShadowMargin);
    setProperty("cornerRadius", kCornerRadius);
    // Mouse tracking delivers moves with no button pressed, which mouseMoveEvent needs to show the
    // resize cursor.
    setMouseTracking(true);
    LoadLayout(QStringLiteral("XML_MAINWND"), this);
    setWindowTitle(Tr(kDisplayName));
    // The desktop's task switcher and panel show this; the caption draws the same logo.
    setWindowIcon(QIcon(QString::fromLatin1(kProductIcon)));
    // The window holds the focus at start, so no module button wears the focus outline (which
    // looks like a selection) before the keyboard moves it there.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    // Two or more arguments form a hand-off list. It is held in the inbox and processed only after
    // WM_MAIN_READY.
    if (args.size() >= 2)
        inbox_.SetList(args);
}

SDlgMain::~SDlgMain()
{
    if (server_)
        server_->Stop();
    TaskbarProgress::Instance().SetState(TaskbarProgress::NoProgress);
    CModalStack::Instance().RemoveTopWindow(this);
    manager_.reset();
    if (g_main == this)
        g_main = nullptr;
}

// Order matters here. The bars get their handlers and WM_INITDIALOG first, which starts the
// loading screen. Then the panels, cards, drop target and controls are set up. The hand-over
// server starts last.
void SDlgMain::Initialise()
{
    TaskbarProgress::Instance().SetState(TaskbarProgress::NoProgress);
    captionHost_ = findChild<SCtrlPart*>(QStringLiteral("part_caption"));
    bottomHost_ = findChild<SCtrlPart*>(QStringLiteral("part_bottom"));
    AddHandlerWindow(captionHost_);
    AddHandlerWindow(bottomHost_);
    caption_ = std::make_unique<SPartCaption>(this, captionHost_, splash_);
    // A waiting hand-off makes the start-up show the window minimised.
    caption_->startMinimised = HandOffList().size() >= 2;
    bottom_ = std::make_unique<SPartBottom>(this, bottomHost_);
    captionHost_->SetSrc(QStringLiteral("LAYOUT:part_main_caption_own"));
    bottomHost_->SetSrc(QStringLiteral("LAYOUTGLOBAL:part_main_bottom"));
    captionHost_->SetHandler(caption_.get());
    bottomHost_->SetHandler(bottom_.get());
    // Each bar gets its layout source and handler before WM_INITDIALOG, so the handler's
    // OnInitDialog finds the bar's controls.
    for (SCtrlPart* host : {captionHost_, bottomHost_}) {
        Message init{WM_INITDIALOG, 0, 0, {}, nullptr};
        LRESULT ignored = 0;
        host->HandleMessage(init, ignored);
    }
    // The filter lets eventFilter move the window on caption presses and toggle maximised on
    // double clicks.
    captionHost_->installEventFilter(this);

    manager_ = std::make_unique<ModuleManager>(this, this);
    tabHome_ = findChild<QStackedWidget*>(QStringLiteral("tab_home"));
    tabModule_ = findChild<QStackedWidget*>(QStringLiteral("tab_moudle"));
    busyMask_ = new SDlgMoDal(this);
    initialised = true;

    if (QWidget* box = findChild<QWidget*>(QStringLiteral("wnd_cards")))
        homeCards_ = new CHomeCards(box, [this](int code) { SwitchModule(code, 0); });
    dropTarget_ = new CDropTarget(*this, this);
    // Home cards carry ids 101 to 110. Every card that exists also becomes a drop target.
    for (int id = 101; id <= 110; ++id)
        if (QWidget* card = FindById(this, id))
            dropTarget_->Register(card);
    ConnectControls();

    if (!socketPath_.empty()) {
        // Each frame received on the socket goes to OnHandOffFrame.
        server_ = std::make_unique<CHandOffServer>(socketPath_, [this](const std::u16string& p) { OnHandOffFrame(p); });
        if (!server_->Start())
            DebugLog("hand-over server not started");
    }
    // Posted rather than sent: a refusal's tip then shows over the shown window.
    Post(WM_SWITCH_MODULE, kModulePdf2Image, 0);
}

void SDlgMain::ConnectControls()
{
    // Only the window's own bar buttons, the module buttons (1000 to 1010) and the home cards (101
    // to 110) get connections.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        const bool own = name == QLatin1String("btn_close") || name == QLatin1String("btn_min") ||
                         name == QLatin1String("btn_max") || name == QLatin1String("btn_restore") ||
                         name == QLatin1String("btn_menu");
        if (!own && !IsModuleButtonId(IdOf(button)) && !IsHomeCardId(IdOf(button)))
            continue;
        // Panels have buttons of these names too: only the main window's own bars count.
        if (own && !captionHost_->isAncestorOf(button))
            continue;
        if (button->isCheckable()) {
            // A click, a key or an accessibility tool toggles the button: the toggle is taken
            // back and the switch, posted so that the toggling call returns first, decides
            // the check.
            connect(button, &QAbstractButton::toggled, this, [this, button] {
                if (syncingButtons_)
                    return;
                // For example, a click on an unchecked button checks it. The check is taken back
                // here, and SwitchModule later sees the button unchecked, switches, and checks it
                // itself. A click on the already checked button is taken back to checked, and
                // SwitchModule then refuses.
                SetButtonChecked(button, !button->isChecked());
                Post(WM_SWITCH_MODULE, static_cast<WPARAM>(ModuleCodeOf(button)), 0);
            });
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, button] { OnControlClicked(button); });
        }
    }
}

void SDlgMain::SetButtonChecked(QAbstractButton* button, bool checked)
{
    // While the flag is set, the toggled handler above ignores this programmatic change.
    syncingButtons_ = true;
    button->setChecked(checked);
    syncingButtons_ = false;
}

void SDlgMain::OnControlClicked(QObject* control)
{
    const QString name = control->objectName();
    if (name == QLatin1String("btn_close")) {
        OnClose();
    } else if (name == QLatin1String("btn_min")) {
        showMinimized();
    } else if (name == QLatin1String("btn_max")) {
        showMaximized();
    } else if (name == QLatin1String("btn_restore")) {
        showNormal();
    } else if (name == QLatin1String("btn_menu")) {
        auto* button = qobject_cast<QWidget*>(control);
        QMenu menu(this);
        menu.setAccessibleName(Tr("菜单"));
        QAction* settings = menu.addAction(Tr("通用设置"));
        QAction* help = menu.addAction(Tr(kTextHelp));
        // The menu opens at the button's lower left corner, and exec blocks until a choice is made
        // or the menu is dismissed.
        QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        if (chosen == settings)
            Post(WM_COMMAND, MakeCommandParam(kCmdGeneralSettings));
        else if (chosen == help)
            OpenHelpPage(HelpPage::Start);
    } else {
        const int id = IdOf(control);
        // Id 1000 goes home. A card or module button switches to its module, and any other id does
        // nothing.
        if (id == 1000)
            GoHome();
        else if (IsHomeCardId(id) || IsModuleButtonId(id))
            SwitchModule(ModuleCodeOf(control), 0);
    }
}

bool SDlgMain::SwitchModule(int code, LPARAM parameter)
{
    // A module's button has id code + 1000; for example, code 9 uses button 1009. A missing
    // button, a code outside 1 to 10, or an already checked button returns false before any panel
    // is asked to leave.
    auto* button = qobject_cast<QAbstractButton*>(FindById(this, code + 1000));
    if (!button || code < 1 || code > 10 || button->isChecked())
        return false;
    if (!manager_->Activate(code))
        return false;
    // If the panel cannot be shown, only the tip appears: the buttons and tabs are left as they
    // were.
    if (!manager_->Current()->OnShowModule(code, parameter)) {
        ShowTip(Tr("提示"), Tr("初始化模块失败"), Tr("确定"));
        return false;
    }
    // currentButtonCode_ starts at 0, so the first switch looks up button 1000, the home button.
    if (auto* old = qobject_cast<QAbstractButton*>(FindById(this, currentButtonCode_ + 1000)))
        SetButtonChecked(old, false);
    SetButtonChecked(button, true);
    currentButtonCode_ = code;
    // Page 1 of tab_home is the module area. In tab_moudle, the page whose module code matches is
    // brought up.
    tabHome_->setCurrentIndex(1);
    for (int i = 0; i < tabModule_->count(); ++i)
        if (ModuleCodeOf(tabModule_->widget(i)) == code)
            tabModule_->setCurrentIndex(i);
    return true;
}

bool SDlgMain::GoHome()
{
    if (!manager_->Activate(kModuleHome))
        return false;
    if (auto* old = qobject_cast<QAbstractButton*>(FindById(this, currentButtonCode_ + 1000)))
        SetButtonChecked(old, false);
    // currentButtonCode_ keeps the last module code, so the next switch unchecks that button
    // again.
    tabHome_->setCurrentIndex(0);
    return true;
}

void SDlgMain::ProcessHandOff()
{
    std::vector<std::string> list;
    std::string token;
    // Take returns false when no list is waiting. Otherwise list[0] is the module key and list[1]
    // is the hand-off file name.
    if (!inbox_.Take(list, token))
        return;
    const int code = ModuleCodeForKey(list[0]);
    HandOffContents contents = ReadHandOffReporting(list[1]);
    // The window comes forward before any check, so even a hand-off that loads nothing raises it.
    BringWindowToFront(this, token);
    // A key that names no panel loads nothing, so the current panel is not asked to leave.
    if (contents.paths.empty() || !manager_->Panel(code))
        return;
    const int current = manager_->CurrentCode();
    // Only a different module that is currently shown is asked to make way. On the home page, or
    // for the same module, there is no question.
    if (current >= 1 && current <= 10 && current != code && !manager_->AskLeave(code))
        return;
    // The module code travels in lParam and the paths in the payload, which OnLoadFiles reads
    // back.
    PostMessage(this, Message{WM_LOAD_FILES, 0, code, std::move(contents.paths), nullptr});
}

void SDlgMain::OnLoadFiles(Message& msg)
{
    auto* paths = std::any_cast<std::vector<std::string>>(&msg.payload);
    // A missing or empty path list, such as a drop whose paths all collected to nothing, shows the
    // "no recognisable file format" tip.
    if (!paths || paths->empty()) {
        ShowTip(Tr("错误"), Tr("没有可识别的文件格式!"), Tr("确认"));
        return;
    }
    const int code = static_cast<int>(msg.lParam);
    // A code outside 1 to 10, or one without a panel, is dropped without any message.
    if (code < 1 || code > 10 || !manager_->Panel(code))
        return;
    if (loadFilesHandler)
        loadFilesHandler(std::move(*paths), code);
    else
        DebugLog("files for module " + std::to_string(code) + ": " + std::to_string(paths->size()));
}

void SDlgMain::OnHandOffFrame(const std::u16string& payload)
{
    std::string token;
    const CHandOffInbox::Frame frame = inbox_.Receive(payload, token);
    // Activate frames are posted with their token. Argument frames trigger processing only once
    // the window is ready; before that, they wait in the inbox for WM_MAIN_READY's own
    // WM_PROCESS_HANDOFF.
    if (frame == CHandOffInbox::Frame::Activate)
        PostMessage(this, Message{WM_BRING_TO_FRONT, 0, 0, token, nullptr});
    else if (frame == CHandOffInbox::Frame::Arguments && readyFlag)
        Post(WM_PROCESS_HANDOFF);
}

void SDlgMain::OnClose()
{
    // After a close has gone through, further calls do nothing.
    if (destroyed_)
        return;
    // The question is skipped once forcedClose is set, so a panel that posts WM_CLOSE again after
    // finishing its own close is not asked a second time.
    if (!forcedClose && !(caption_ && caption_->closeRequired)) {
        SDlgTipChina question(Tr("提示"), Tr("是否关闭客户端?"), QString(), QString(), Tr("确定"), Tr("取消"));
        if (question.DoModal(this) != IDOK)
            return;
    }
    // "temp" is shared with command-line runs: only what is ours or left by gone processes goes.
    ClearSharedTempFolder((DataFolder() / "temp").string());
    for (const char* folder : {"tempOffice"}) {
        const std::filesystem::path dir = DataFolder() / folder;
        std::error_code ec;
        // symlink_status does not follow links, so the tree is deleted only when the path itself
        // is a real folder.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec)))
            DeleteFolderTree(dir.string());
    }
    forcedClose = true;
    IModulePart* panel = manager_ ? manager_->Current() : nullptr;
    // The current panel may take over: when it returns false, the window stays open until the
    // panel sets closePermitted and posts WM_CLOSE again.
    if (!panel || panel->closePermitted || panel->OnMainClose()) {
        // closing_ makes closeEvent accept the close that close() triggers.
        closing_ = true;
        destroyed_ = true;
        close();
    }
}

void SDlgMain::OpenGeneralSettings()
{
    SDlgFileComSet dialog(this);
    dialog.DoModal(this);
}

LRESULT SDlgMain::OnMessage(Message& msg, bool& handled)
{
    // Messages are marked handled unless a case says otherwise.
    handled = true;
    switch (msg.id) {
    case WM_INITDIALOG:
        Initialise();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_COMMAND:
        switch (LowWord(msg.wParam)) {
        case kCmdGeneralSettings: OpenGeneralSettings(); return 0;
        case kCmdHide: hide(); return 0;
        case kCmdToggleShow:
            if (isVisible()) {
                hide();
            } else {
                showNormal();
                BringWindowToFront(this, {});
            }
            return 0;
        case kCmdClose: OnClose(); return 0;
        default: handled = false; return 0;
        }
    case WM_BUSY_MASK_SHOW:
        // The mask is counted. For example, two shows and one hide leave it visible, and a second
        // hide takes it away. Extra hides never push the count below zero.
        if (busyCount_++ == 0 && busyMask_)
            busyMask_->show();
        return 0;
    case WM_BUSY_MASK_HIDE:
        if (busyCount_ > 0)
            --busyCount_;
        if (busyCount_ == 0 && busyMask_)
            busyMask_->hide();
        return 1;
    case WM_SWITCH_MODULE:
        SwitchModule(static_cast<int>(msg.wParam), msg.lParam);
        return 0;
    case WM_CAPTION_NOTICE_A:
    case WM_CAPTION_NOTICE_B:
        return 0;
    case WM_MAIN_READY:
        // From here on, hand-off frames are processed straight away. A bring-to-front stored
        // during start-up runs now, and then the inbox is checked once.
        readyFlag = true;
        if (pendingFront_) {
            BringWindowToFront(this, *pendingFront_);
            pendingFront_.reset();
        }
        Post(WM_PROCESS_HANDOFF);
        return 0;
    case WM_OUTPUT_DIR_CHANGED:
        if (manager_ && manager_->Current())
            manager_->Current()->OnOutputDirChanged(msg.wParam != 0);
        return 0;
    case WM_SHOW_MAIN:
        showNormal();
        return 0;
    case WM_LOAD_FILES:
        OnLoadFiles(msg);
        return 0;
    case WM_FILE_LIST_CHANGED:
        if (manager_ && manager_->Current())
            manager_->Current()->OnFileListChanged();
        return 0;
    case WM_PROCESS_HANDOFF:
        ProcessHandOff();
        return 0;
    case WM_BRING_TO_FRONT: {
        const auto* token = std::any_cast<std::string>(&msg.payload);
        // A second start during start-up: the window comes forward once it is ready.
        if (readyFlag)
            BringWindowToFront(this, token ? *token : std::string());
        else
            pendingFront_ = token ? *token : std::string();
        return 0;
    }
    default:
        handled = false;
        return 0;
    }
}

void SDlgMain::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // A close from anywhere else, such as the window manager, is refused here and sent through
    // WM_CLOSE to OnClose.
    event->ignore();
    Post(WM_CLOSE);
}

void SDlgMain::SyncMaxButtons()
{
    const bool maximised = isMaximized();
    if (QWidget* max = findChild<QWidget*>(QStringLiteral("btn_max")))
        max->setVisible(!maximised);
    if (QWidget* restore = findChild<QWidget*>(QStringLiteral("btn_restore")))
        restore->setVisible(maximised);
}

void SDlgMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // When maximised or full screen, the shadow margin is dropped so the content reaches the
        // screen edges.
        const int margin = isMaximized() || isFullScreen() ? 0 : kShadowMargin;
        if (layout())
            layout()->setContentsMargins(margin, margin, margin, margin);
        // The state change can arrive before Initialise has run, so the buttons are only synced
        // after it.
        if (initialised)
            SyncMaxButtons();
    }
    SDlgBaseWnd::changeEvent(event);
}

void SDlgMain::paintEvent(QPaintEvent*)
{
    PaintWindowShadow(*this, kShadowMargin, kCornerRadius);
}

void SDlgMain::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = ResizeEdgesAt(*this, event->position().toPoint(), kShadowMargin);
    // A left press inside the margin starts a system resize. If the press is elsewhere, or the
    // resize cannot start, the base class handles it.
    if (event->button() == Qt::LeftButton && edges && windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    SDlgBaseWnd::mousePressEvent(event);
}

void SDlgMain::mouseMoveEvent(QMouseEvent* event)
{
    ShowResizeCursor(*this, ResizeEdgesAt(*this, event->position().toPoint(), kShadowMargin));
    SDlgBaseWnd::mouseMoveEvent(event);
}

bool SDlgMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == captionHost_) {
        // A left press on the caption starts a system move. When that move cannot start, the press
        // is not consumed. Other events on the caption pass through.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
            // Our own caption: the window system moves the window (X11 and Wayland alike).
            if (windowHandle()->startSystemMove())
                return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            isMaximized() ? showNormal() : showMaximized();
            return true;
        }
        return false;
    }
    return SDlgBaseWnd::eventFilter(watched, event);
}

bool SDlgMain::OnDropFiles(const std::vector<std::string>* files)
{
    if (!files) {
        ShowTip(Tr("提示"), Tr("您选择的文件名或文件路径异常，请调整文件名或路径后再试"), Tr("确认"));
        return false;
    }
    // The module is found by walking up from the widget under the drop point until one carries a
    // module code. A drop on a card's inner label, for example, resolves through the card.
    QWidget* target = childAt(mapFromGlobal(dropPoint));
    int code = 0;
    for (QWidget* w = target; w && w != this && code == 0; w = w->parentWidget())
        code = ModuleCodeOf(w);
    // A drop outside any card or module area is refused.
    if (code < 1 || code > 10)
        return false;
    std::vector<std::string> paths;
    for (const std::string& file : *files)
        CollectPaths(file, paths);
    PostMessage(this, Message{WM_LOAD_FILES, 0, code, std::move(paths), nullptr});
    return true;
}

void SDlgMain::OnDragEnter()
{
    // The home cards light the card under dropPoint, and OnDragLeave unlights it.
    if (homeCards_)
        homeCards_->DragEntered(this, dropPoint);
}

void SDlgMain::OnDragLeave()
{
    if (homeCards_)
        homeCards_->DragLeft();
}

} // namespace pictavo
