// The main window: message routing, module switching, hand-off processing, busy mask, close
// question and the general-settings dialog.
#include "GuiTestUtil.h"

#include "app/AppStart.h"
#include "app/CSingleExe.h"
#include "app/HandOff.h"
#include "app/MainParts.h"
#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "ui/dialogs/SDlgFileComSet.h"
#include "ui/dialogs/SDlgMoDal.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/DataFolder.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/Naming.h"
#include "framework/SDlgErrorResult.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <filesystem>
#include <fstream>

using namespace pictavo;
using namespace pictavo::test;

namespace {

// A panel that records what the main window asks of it.
struct Calls {
    // Each entry is "code:what" as built by RecordingPart::Log; the tests compare whole sequences,
    // so both the wording and the order of entries matter.
    QStringList log;
    // Answer to OnShowModule, keyed by panel code; a code with no entry agrees to show.
    std::map<int, bool> showResult;
    // Answer to OnLeaveModule, keyed by panel code; a code with no entry agrees to be left.
    std::map<int, bool> leaveResult;
    // Returned by every panel's OnMainClose; false makes the panel hold back the close.
    bool mainClose = true;
};
// One instance shared by all panels and tests; init() resets it before each test so answers and
// log entries from one test never reach the next.
Calls g_calls;

// A panel registered under codes 1, 4, 9 and 10 that logs each hook the main window calls on it
// and answers from g_calls.
class RecordingPart : public IModulePart {
public:
    RecordingPart(SDlgBaseWnd* main, SCtrlPart* host, int code) : IModulePart(main, host), code_(code) {}
    void OnInitDialog(UINT, WPARAM, LPARAM) override { Log("init"); }
    void OnCommand(int, int id, QObject*) override
    {
        Log(QStringLiteral("command %1").arg(id));
        // Consumes only command id 500 + its code, so panel 9 consumes 509 and lets any other
        // command pass on.
        SetMsgHandled(id == 500 + code_);
    }
    LRESULT OnCustomMessage(Message& msg) override
    {
        // Returns before logging so the show notice stays out of the log; startsOnPdfToImage
        // relies on seeing only "9:init" and "9:show 9".
        if (msg.id == WM_MODULE_SHOWN)
            return 0;
        Log(QStringLiteral("custom %1").arg(msg.id));
        // Consumes the message only when wParam equals the panel's code, so one id can be aimed at
        // one panel.
        SetMsgHandled(msg.wParam == static_cast<WPARAM>(code_));
        // The result is 40 + code whether or not the message was consumed, e.g. 49 for panel 9;
        // the tests read whether the window passes it back.
        return 40 + code_;
    }
    void OnCopyData(WPARAM, LPARAM) override {}
    void OnTimer(int id) override
    {
        Log(QStringLiteral("timer %1").arg(id));
        // Timers are always consumed, so a timer never travels past the panel.
        SetMsgHandled(true);
    }
    void OnOutputDirChanged(bool on) override { Log(QStringLiteral("outdir %1").arg(on)); }
    bool OnShowModule(int code, LPARAM) override
    {
        Log(QStringLiteral("show %1").arg(code));
        // count() is checked first because operator[] on a missing key would insert false and turn
        // the default answer into a refusal.
        return g_calls.showResult.count(code_) ? g_calls.showResult[code_] : true;
    }
    bool OnMainClose() override
    {
        Log("mainclose");
        return g_calls.mainClose;
    }
    bool OnLeaveModule(const QString& target) override
    {
        Log("leave " + target);
        return g_calls.leaveResult.count(code_) ? g_calls.leaveResult[code_] : true;
    }
    void OnFileListChanged() override { Log("listchanged"); }
    void LoadFiles(std::vector<std::string>) override {}

private:
    // Prefixes the panel's own code so entries from different panels can be told apart, e.g.
    // "4:show 4".
    void Log(const QString& what) { g_calls.log << QStringLiteral("%1:%2").arg(code_).arg(what); }
    int code_;
};

// Installs one factory per code; the lambda captures the code by value so each panel knows its own
// number. unbuiltPanelRefuses calls this again after removing code 10.
void RegisterRecordingParts()
{
    for (int code : {1, 4, 9, 10})
        RegisterModulePart(code, [code](SDlgBaseWnd* main, SCtrlPart* host) {
            return std::make_unique<RecordingPart>(main, host, code);
        });
}

// Module buttons are looked up by the id code + 1000, e.g. 1009 for module 9.
QAbstractButton* ModuleButton(SDlgMain* main, int code)
{
    return qobject_cast<QAbstractButton*>(FindById(main, code + 1000));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    SDlgMain* main_ = nullptr;
    // One entry per call to loadFilesHandler: the paths handed over and the module code they were
    // meant for.
    std::vector<std::pair<std::vector<std::string>, int>> loads_;

    // A main window that has finished its start-up (ready, on PDF to image).
    SDlgMain* Open(const std::vector<std::string>& args = {})
    {
        // The hand-off socket lives inside the private folders, so each run of the test gets its
        // own socket path.
        main_ = SDlgMain::Create(args, nullptr, folders_.Path(QStringLiteral("run/handoff.sock")).toStdString());
        // The handler is set before the posted start-up events are delivered, so loads triggered
        // by command-line hand-offs are still recorded.
        main_->loadFilesHandler = [this](std::vector<std::string> paths, int code) { loads_.emplace_back(paths, code); };
        // Start-up proceeds through posted events; handOversBeforeReady shows the window is not
        // ready until they have been delivered.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        return main_;
    }

private slots:
    void initTestCase()
    {
        RegisterRecordingParts();
        // Dialog and settings code show toasts through this singleton, and generalSettingsSave
        // reads it back.
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init()
    {
        g_calls = Calls{};
        loads_.clear();
    }

    void cleanup()
    {
        // Runs after every test; a test that leaves a modal dialog open fails in the check that
        // follows.
        SDlgMain::Destroy();
        main_ = nullptr;
        QVERIFY(CModalStack::Instance().Dialogs().empty());
    }

    void startsOnPdfToImage()
    {
        Open();
        QVERIFY(main_->isVisible());
        QVERIFY(main_->readyFlag);
        QCOMPARE(main_->Manager()->CurrentCode(), 9);
        QVERIFY(ModuleButton(main_, 9)->isChecked());
        // Index 1 of the home tab is the module page; homePageAndCards shows index 0 is the home
        // page.
        QCOMPARE(main_->HomeTab()->currentIndex(), 1);
        QCOMPARE(ModuleCodeOf(main_->ModuleTab()->currentWidget()), 9);
        // Exactly one init and one show for the start module, with nothing before or after.
        QCOMPARE(g_calls.log, QStringList({"9:init", "9:show 9"}));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Korvane"));
        // The desktop draws the window's icon in its panel and task switcher.
        QVERIFY(!main_->windowIcon().isNull());
        QVERIFY(!main_->windowIcon().pixmap(QSize(48, 48)).isNull());
        // No module button wears the focus outline before the keyboard moves it there.
        QVERIFY(QTest::qWaitForWindowActive(main_));
        // Every button is checked, not just the module buttons, and the failing button's name is
        // printed.
        for (QAbstractButton* button : main_->findChildren<QAbstractButton*>())
            QVERIFY2(!button->hasFocus(), qPrintable(button->objectName()));
    }

    // The handler list: caption, bottom, then the current panel; routed messages stop at the
    // first handler that consumes them.
    void routesThroughHandlerList()
    {
        Open();
        const auto handlers = main_->HandlerWindows();
        QCOMPARE(handlers.size(), std::size_t(3));
        QCOMPARE(handlers[0]->objectName(), QStringLiteral("part_caption"));
        QCOMPARE(handlers[1]->objectName(), QStringLiteral("part_bottom"));
        QCOMPARE(handlers[2]->objectName(), QStringLiteral("part_pdf2image"));
        g_calls.log.clear();
        // WM_USER + 77 with wParam 9 is consumed by panel 9, whose answer is 40 + 9 = 49.
        QCOMPARE(main_->Send(WM_USER + 77, 9), LRESULT(49));
        // With wParam 3 no handler consumes the message, and the window answers 0 instead of the
        // panel's 43.
        QCOMPARE(main_->Send(WM_USER + 77, 3), LRESULT(0)); // not consumed: no result
        // Panel 9 consumes command 509, so the command ends at that panel.
        main_->Send(WM_COMMAND, MakeCommandParam(509));
        main_->SetTimer(TIMER_PROGRESS, 5);
        // The timer fires through the event loop, so the log is polled rather than read straight
        // away.
        QTRY_VERIFY(g_calls.log.contains(QStringLiteral("9:timer 38")));
        main_->KillTimer(TIMER_PROGRESS);
        // Both custom sends are logged, including the unconsumed one, because the panel is the
        // last handler; 1101 is WM_USER (1024) + 77.
        QCOMPARE(g_calls.log.mid(0, 3), QStringList({"9:custom 1101", "9:custom 1101", "9:command 509"}));
        // Messages the window handles itself never reach the panel.
        g_calls.log.clear();
        main_->Send(WM_BUSY_MASK_SHOW);
        main_->Send(WM_BUSY_MASK_HIDE);
        // Neither busy-mask message reaches the panel's log.
        QVERIFY(g_calls.log.isEmpty());
        main_->Send(WM_OUTPUT_DIR_CHANGED, 1);
        main_->Send(WM_FILE_LIST_CHANGED);
        // These two messages are passed to the panel, each turned into its own hook call.
        QCOMPARE(g_calls.log, QStringList({"9:outdir 1", "9:listchanged"}));
    }

    void switchesModules()
    {
        Open();
        g_calls.log.clear();
        ModuleButton(main_, 4)->click();
        // A click only posts the switch, so the new button is not yet checked and no hook has run.
        QVERIFY(!ModuleButton(main_, 4)->isChecked()); // the switch is posted
        QCoreApplication::sendPostedEvents();
        QCOMPARE(main_->Manager()->CurrentCode(), 4);
        QCOMPARE(main_->CurrentButtonCode(), 4);
        QVERIFY(ModuleButton(main_, 4)->isChecked());
        QVERIFY(!ModuleButton(main_, 9)->isChecked());
        QCOMPARE(ModuleCodeOf(main_->ModuleTab()->currentWidget()), 4);
        // The old panel is asked to leave first, with the target's display name; only then is the
        // new panel created and shown.
        QCOMPARE(g_calls.log, QStringList({"9:leave PDF压缩", "4:init", "4:show 4"}));
        QCOMPARE(main_->HandlerWindows().back()->objectName(), QStringLiteral("part_pdf"));
        // The new panel takes the old panel's place at the end of the handler list, so the count
        // stays three.
        QCOMPARE(main_->HandlerWindows().size(), std::size_t(3));
        // The checked button does nothing.
        g_calls.log.clear();
        // Clicking the module that is already current neither leaves nor shows anything.
        ModuleButton(main_, 4)->click();
        QCoreApplication::sendPostedEvents();
        QVERIFY(ModuleButton(main_, 4)->isChecked());
        QVERIFY(g_calls.log.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("tip");
        // Code 2 has no button, 11 is past the last module and 0 is the home page; each is refused
        // without a tip.
        QTest::newRow("no button") << 2 << true << true << "";
        QTest::newRow("out of range") << 11 << true << true << "";
        QTest::newRow("home code") << 0 << true << true << "";
        // Panel 9 refuses to be left, so the window stays silently on panel 9.
        QTest::newRow("panel stays") << 1 << false << true << "";
        // Panel 1 refuses to show; the window tells the user and keeps panel 9.
        QTest::newRow("show refused") << 1 << true << false << "初始化模块失败";
    }

    void refusals()
    {
        QFETCH(int, code);
        QFETCH(bool, leave);
        QFETCH(bool, show);
        QFETCH(QString, tip);
        Open();
        g_calls.leaveResult[9] = leave;
        g_calls.showResult[1] = show;
        QStringList seen;
        // A dialog is expected only in the row with a tip, so only that row arms an answer.
        if (!tip.isEmpty())
            ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        // SwitchModule is called directly here, not through a posted click, so its false result
        // can be checked.
        QVERIFY(!main_->SwitchModule(code, 0));
        if (!tip.isEmpty())
            QVERIFY(seen.contains(tip));
        QCOMPARE(main_->CurrentButtonCode(), 9);
        QVERIFY(ModuleButton(main_, 9)->isChecked());
        QCOMPARE(ModuleCodeOf(main_->ModuleTab()->currentWidget()), 9);
    }

    // A module without a panel in this build refuses to show, with the tip.
    void unbuiltPanelRefuses()
    {
        // Removed before Open, so module 10 has a button but no panel factory.
        UnregisterModulePart(10);
        Open();
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        ModuleButton(main_, 10)->click();
        QCoreApplication::sendPostedEvents();
        QVERIFY(seen.contains(QStringLiteral("初始化模块失败")));
        QVERIFY(seen.contains(QStringLiteral("提示")));
        QVERIFY(!ModuleButton(main_, 10)->isChecked());
        QCOMPARE(main_->CurrentButtonCode(), 9);
        RegisterRecordingParts();
    }

    void homePageAndCards()
    {
        Open();
        // Going home drops the current panel, unchecks its button and shrinks the handler list to
        // caption and bottom.
        QVERIFY(main_->GoHome());
        QCOMPARE(main_->HomeTab()->currentIndex(), 0);
        QCOMPARE(main_->Manager()->CurrentCode(), 0);
        QVERIFY(!main_->Manager()->Current());
        QVERIFY(!ModuleButton(main_, 9)->isChecked());
        QCOMPARE(main_->HandlerWindows().size(), std::size_t(2));
        const auto starts = main_->findChildren<QPushButton*>(QStringLiteral("btn_mainpart_start"));
        // Five home cards, each with a start button tagged with its module code.
        QCOMPARE(starts.size(), 5);
        for (QPushButton* start : starts)
            if (ModuleCodeOf(start) == 10)
                start->click();
        // Checked right after the click with no posted-event flush, so a card's start button
        // switches at once, unlike a module button.
        QCOMPARE(main_->Manager()->CurrentCode(), 10);
        QCOMPARE(main_->HomeTab()->currentIndex(), 1);
    }

    void busyCount()
    {
        Open();
        SDlgMoDal* mask = main_->BusyMask();
        QVERIFY(!mask->isVisible());
        main_->Send(WM_BUSY_MASK_SHOW);
        main_->Send(WM_BUSY_MASK_SHOW);
        // After two shows, the first hide answers 1, the same as the count still held, and the
        // mask stays up.
        QCOMPARE(main_->Send(WM_BUSY_MASK_HIDE), LRESULT(1));
        QVERIFY(mask->isVisible());
        QCOMPARE(main_->BusyCount(), 1);
        main_->Send(WM_BUSY_MASK_HIDE);
        QVERIFY(!mask->isVisible());
        // A hide with the count already at zero leaves it at zero instead of going negative.
        main_->Send(WM_BUSY_MASK_HIDE); // never below zero
        QCOMPARE(main_->BusyCount(), 0);
        main_->Send(WM_BUSY_MASK_SHOW);
        QVERIFY(mask->isVisible());
        // The mask covers the window's rectangle inset by 7 pixels on every side.
        QCOMPARE(mask->geometry(), main_->rect().adjusted(7, 7, -7, -7));
    }

    void processHandOff_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withFile");
        // A negative code means the test expects loadFilesHandler never to be called.
        QTest::addColumn<int>("loadedCode"); // -1: nothing reaches the loading step
        QTest::newRow("pdf compression") << "compresspdf" << true << 4;
        QTest::newRow("unknown key") << "tiff2png" << true << -1;
        QTest::newRow("missing file") << "pdf2image" << false << -1;
    }

    void processHandOff()
    {
        QFETCH(QString, key);
        QFETCH(bool, withFile);
        QFETCH(int, loadedCode);
        // Only used when no hand-off file is written, so the key is paired with a name that has no
        // file behind it.
        std::string name = "AAAAbbbb1234CCCC";
        const std::string source = (std::filesystem::path(folders_.Path(QStringLiteral("a.pdf")).toStdString())).string();
        if (withFile) {
            // The same path twice, so the second line is refused as a duplicate.
            const HandOffWriteResult written = WriteHandOffFile({source, source});
            QVERIFY(written.ok());
            name = written.name;
        }
        // The second line repeats the first: the refusal is listed in the failed-files dialog.
        int form = -1;
        QStringList seen;
        if (withFile)
            OnNextDialog([&](SDlgBase* dialog) {
                if (auto* failed = dynamic_cast<SDlgErrorResult*>(dialog)) {
                    form = failed->Form();
                    seen << failed->Find<QLabel>("text_message")->text();
                    for (const auto& row : failed->Adapter().Rows())
                        seen << row.text;
                }
                dialog->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
            });
        // Start-up arguments are the module key followed by the hand-off file's name.
        Open({key.toStdString(), name});
        if (withFile) {
            QCOMPARE(form, SDlgErrorResult::kFormImport);
            QCOMPARE(seen, QStringList({QStringLiteral("1 个文件导入失败，请检查失败原因"), QStringLiteral("已存在重复文件"),
                                        QStringLiteral("1. ") + QString::fromStdString(source)}));
        }
        QVERIFY(!main_->isMinimized());
        QVERIFY(main_->isVisible());
        QCoreApplication::sendPostedEvents();
        // In every row, even an unknown key or a missing file, the hand-off file is gone and the
        // pending list is empty once processing is over.
        QVERIFY(!std::filesystem::exists(HandOffFolder() / name));
        QVERIFY(main_->HandOffList().empty());
        if (loadedCode < 0) {
            QVERIFY(loads_.empty());
        } else {
            // The duplicate line was dropped.
            QCOMPARE(loads_.size(), std::size_t(1));
            QCOMPARE(loads_[0].second, loadedCode);
            QCOMPARE(loads_[0].first, std::vector<std::string>{source});
            // Loading into module 4 first required leaving panel 9.
            QVERIFY(g_calls.log.contains(QStringLiteral("9:leave PDF压缩")));
        }
    }

    // Two hand-overs while the window is still starting: the newer list replaces the older one
    // and the older one's file is deleted; only the newer is processed once ready.
    void handOversBeforeReady()
    {
        const auto first = WriteHandOffFile({"/tmp/one.pdf"});
        const auto second = WriteHandOffFile({"/tmp/two.pdf"});
        QVERIFY(first.ok() && second.ok());
        const std::string socket = folders_.Path(QStringLiteral("run/handoff.sock")).toStdString();
        // Created without Open, so no posted events have run and the window is still starting.
        main_ = SDlgMain::Create({}, nullptr, socket);
        main_->loadFilesHandler = [this](std::vector<std::string> paths, int code) { loads_.emplace_back(paths, code); };
        QVERIFY(!main_->readyFlag);
        const std::vector<std::string> newer{"compresspdf", second.name};
        // Sent through the same socket the window listens on, waiting at most three seconds.
        QCOMPARE(SendHandOver(socket, {"pdf2image", first.name}, {}, std::chrono::milliseconds(3000)), HandOverResult::Sent);
        // The pending list holds the key and the file name, two strings in all.
        QTRY_VERIFY(main_->HandOffList().size() == 2);
        QCOMPARE(SendHandOver(socket, newer, {}, std::chrono::milliseconds(3000)), HandOverResult::Sent);
        QTRY_VERIFY(main_->HandOffList() == newer);
        // The replaced list's hand-off file is deleted as soon as it is replaced, not at start-up.
        QVERIFY(!std::filesystem::exists(HandOffFolder() / first.name));
        QVERIFY(std::filesystem::exists(HandOffFolder() / second.name));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QVERIFY(main_->readyFlag);
        // The newer file is consumed once start-up finishes, and its single path reaches module 4
        // ("compresspdf").
        QVERIFY(!std::filesystem::exists(HandOffFolder() / second.name));
        QCOMPARE(loads_.size(), std::size_t(1));
        QCOMPARE(loads_[0].second, 4);
        QCOMPARE(loads_[0].first, std::vector<std::string>{"/tmp/two.pdf"});
    }

    // A second start without arguments while the window is still starting: the window comes
    // forward once start-up has finished, not never.
    void bringToFrontDuringStartup()
    {
        main_ = SDlgMain::Create({}, nullptr, folders_.Path(QStringLiteral("run/handoff.sock")).toStdString());
        // The window would otherwise start minimised, so an ignored bring-to-front would leave it
        // minimised.
        main_->Caption()->startMinimised = true;
        QVERIFY(!main_->readyFlag);
        main_->Send(WM_BRING_TO_FRONT);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QVERIFY(main_->readyFlag);
        QVERIFY(main_->isVisible());
        QVERIFY(!main_->isMinimized());
    }

    void installationCheck()
    {
        const std::filesystem::path dir = folders_.Path(QStringLiteral("install")).toStdString();
        std::filesystem::create_directories(dir / "pys");
        // An empty install folder lacks two files: pys/img2pdf.py and the TovrikSetupLoading
        // script.
        QCOMPARE(MissingInstalledFiles(dir).size(), std::size_t(2));
        std::ofstream(dir / "pys" / "img2pdf.py") << "#";
        std::ofstream(dir / "TovrikSetupLoading") << "#!/bin/sh\n";
        // The script now exists but has no execute permission, so it still counts as missing.
        QCOMPARE(MissingInstalledFiles(dir).size(), std::size_t(1)); // not executable
        // owner_all replaces the permissions with read, write and execute for the owner only.
        std::filesystem::permissions(dir / "TovrikSetupLoading", std::filesystem::perms::owner_all);
        QVERIFY(MissingInstalledFiles(dir).empty());
    }

    // A panel that refuses to be left drops the handed-over files.
    void handOffDroppedWhenPanelStays()
    {
        const auto written = WriteHandOffFile({"/tmp/x.pdf"});
        QVERIFY(written.ok());
        // Panel 9 refuses to be left, so the switch to module 4 fails and the handed-over path is
        // never loaded.
        g_calls.leaveResult[9] = false;
        Open({"compresspdf", written.name});
        QCoreApplication::sendPostedEvents();
        QVERIFY(loads_.empty());
        QCOMPARE(main_->Manager()->CurrentCode(), 9);
    }

    void emptyLoadShowsError()
    {
        Open();
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        // WM_LOAD_FILES with wParam 0 carries no file list for module 9, which the window reports
        // in an error box.
        main_->Send(WM_LOAD_FILES, 0, 9);
        QVERIFY(seen.contains(QStringLiteral("没有可识别的文件格式!")));
        QVERIFY(seen.contains(QStringLiteral("错误")));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("panelAgrees");
        QTest::addColumn<bool>("closed");
        // btn_no and the title-bar close both cancel; only btn_ok goes on to ask the panel.
        QTest::newRow("cancel") << "btn_no" << true << false;
        QTest::newRow("title close") << "btn_close" << true << false;
        QTest::newRow("confirm") << "btn_ok" << true << true;
        // The user confirms but panel 9's OnMainClose returns false, so the window stays open.
        QTest::newRow("panel defers") << "btn_ok" << false << false;
    }

    void closeQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, panelAgrees);
        QFETCH(bool, closed);
        Open();
        g_calls.mainClose = panelAgrees;
        // The shared temp folder loses its loose files and this process's own folder.
        const std::filesystem::path temp = DataFolder() / "temp";
        std::filesystem::create_directories(temp);
        // The folder belongs to this process and is created under the shared temp folder.
        const std::filesystem::path own = ProcessTempFolder(temp.string());
        QVERIFY(!own.empty());
        std::ofstream(own / "f") << "x";
        std::ofstream(temp / "loose") << "x";
        QStringList seen;
        ClickInNextDialog(answer, &seen);
        main_->OnClose();
        QVERIFY(seen.contains(QStringLiteral("是否关闭客户端?")));
        QCOMPARE(main_->Destroyed(), closed);
        QCOMPARE(main_->isVisible(), !closed);
        // The temp files go whenever the user answers OK, even in the row where the panel then
        // keeps the window open.
        QCOMPARE(std::filesystem::exists(own), answer != QLatin1String("btn_ok"));
        QCOMPARE(std::filesystem::exists(temp / "loose"), answer != QLatin1String("btn_ok"));
        if (!panelAgrees) {
            // The panel finishes and asks again: no second question.
            g_calls.log.clear();
            // The panel now allows the close, so a later WM_CLOSE closes at once without the
            // question and without calling OnMainClose again.
            main_->Manager()->Current()->closePermitted = true;
            main_->Send(WM_CLOSE);
            QVERIFY(main_->Destroyed());
            QVERIFY(!g_calls.log.contains(QStringLiteral("9:mainclose")));
        }
    }

    // Save: WM_OUTPUT_DIR_CHANGED first, then both keys (doneOpenFile as read at start-up),
    // then the toast.
    void generalSettingsSave()
    {
        const std::filesystem::path ini = std::filesystem::path(folders_.Path(QStringLiteral("g.ini")).toStdString());
        // Lines end in CRLF; doneOpenFile starts false and doneCreatDir true.
        std::ofstream(ini) << "[PUBLIC]\r\ndoneOpenFile=0\r\ndoneCreatDir=1\r\n";
        GlobalSetting settings(ini);
        QVERIFY(!settings.doneOpenFile);
        // Changed by someone else meanwhile: the value read at start-up is written back.
        std::ofstream(ini) << "[PUBLIC]\r\ndoneOpenFile=1\r\ndoneCreatDir=1\r\n";
        // A window that records every message it receives and marks each one handled.
        struct Seen : SDlgBaseWnd {
            std::vector<std::pair<UINT, WPARAM>> got;
            LRESULT OnMessage(Message& m, bool& handled) override
            {
                got.emplace_back(m.id, m.wParam);
                handled = true;
                return 0;
            }
        } window;
        SDlgFileComSet dialog(&window, &settings);
        auto* check = dialog.Find<QCheckBox>("check_done_creatNewDir");
        QVERIFY(check->isChecked());
        check->setChecked(false);
        QVERIFY(dialog.Save());
        // Save posts the notice instead of sending it, so nothing arrives until posted events are
        // delivered for this window.
        QVERIFY(window.got.empty()); // posted, not sent
        QCoreApplication::sendPostedEvents(&window);
        // Exactly one notice, with wParam 0 because the create-new-folder box was just unchecked.
        QVERIFY(window.got == (std::vector<std::pair<UINT, WPARAM>>{{WM_OUTPUT_DIR_CHANGED, 0}}));
        QVERIFY(!settings.doneCreatDir);
        GlobalSetting reread(ini);
        QVERIFY(!reread.doneOpenFile);
        QVERIFY(!reread.doneCreatDir);
        QVERIFY(SDlgToastOwn::Instance()->isVisible());
        QCOMPARE(SDlgToastOwn::Instance()->Lines(), QStringList(QStringLiteral("配置成功")));
    }

    void settingsCloseWithoutSaving()
    {
        // h.ini is not written beforehand, so the settings load from a missing file and
        // doneCreatDir starts true.
        const std::filesystem::path ini = std::filesystem::path(folders_.Path(QStringLiteral("h.ini")).toStdString());
        GlobalSetting settings(ini);
        SDlgBaseWnd window;
        SDlgFileComSet dialog(&window, &settings);
        // The answer runs inside DoModal: it unchecks the box and closes through the title button
        // without saving.
        OnNextDialog([](SDlgBase* d) {
            d->findChild<QCheckBox*>(QStringLiteral("check_done_creatNewDir"))->setChecked(false);
            d->findChild<QPushButton*>(QStringLiteral("btn_close"))->click();
        });
        // The close button ends the dialog with IDCLOSE, and the change is dropped both in memory
        // and on disk.
        QCOMPARE(dialog.DoModal(nullptr), IDCLOSE);
        QVERIFY(settings.doneCreatDir);
        QCOMPARE(GlobalSetting(ini).doneCreatDir.load(), true);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
