// The dialog base layer: modal stack, masks, tips and the toast.
#include "GuiTestUtil.h"

#include "ui/DesktopOpen.h"
#include "ui/Messages.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgTipH.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "framework/SDlgErrorResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

using namespace pictavo;
using namespace pictavo::test;

// QtTest runs init before and cleanup after each private slot, and runs those slots as test
// functions. A slot ending in _data supplies rows to the slot of the same name.
class DialogsTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    // A fresh top window for each test. cleanup removes it from the modal stack before deleting
    // it.
    QWidget* top_ = nullptr;

    SDlgTipChina* NewTip(const QString& text)
    {
        // The six-argument form takes the title, three lines, then the confirm and second button
        // texts. Empty lines are dropped, as linesAndButtons shows.
        return new SDlgTipChina(QStringLiteral("提示"), text, QString(), QString(), QStringLiteral("确定"),
                                QStringLiteral("取消"));
    }

private slots:
    void init()
    {
        top_ = new QWidget;
        top_->resize(600, 400);
        // The mask reads these two properties: maskFollowsParent expects an inset of 7 and a
        // radius of 8.
        top_->setProperty("cornerRadius", 8);
        top_->setProperty("shadowMargin", 7);
        top_->show();
        CModalStack::Instance().AddTopWindow(top_);
        // mode lives on the singleton, so every test starts from 0 whatever an earlier test set.
        CModalStack::Instance().mode = 0;
    }

    void cleanup()
    {
        CModalStack::Instance().RemoveTopWindow(top_);
        delete top_;
        // Every dialog must have left the stack by the end of a test, however it ended.
        QVERIFY(CModalStack::Instance().Dialogs().empty());
    }

    // Ending a dialog from outside also ends every dialog opened after it (mode 0), newest
    // first; the tip's parent is the dialog that was open.
    void recallEndsLaterDialogs()
    {
        std::unique_ptr<SDlgTipChina> loading(NewTip(QStringLiteral("loading")));
        std::unique_ptr<SDlgTipChina> tip(NewTip(QStringLiteral("tip")));
        int tipResult = -1;
        QWidget* tipParent = nullptr;
        bool topDisabled = false;
        // Callbacks are nested so the inner one runs when the second dialog opens, while the first
        // is still inside its DoModal.
        OnNextDialog([&](SDlgBase*) {
            topDisabled = !top_->isEnabled();
            OnNextDialog([&](SDlgBase*) {
                tipParent = tip->ModalParent();
                // Recalling the outer dialog while the inner one runs must end both. Each DoModal
                // then returns kRecalledResult.
                loading->Recall();
            });
            tipResult = tip->DoModal();
        });
        const int loadingResult = loading->DoModal(top_);
        QCOMPARE(loadingResult, kRecalledResult);
        QCOMPARE(tipResult, kRecalledResult);
        QCOMPARE(tipParent, static_cast<QWidget*>(loading.get()));
        QVERIFY(topDisabled);
        // top_ is disabled while a dialog is modal over it, and enabled again once the last one
        // ends.
        QVERIFY(top_->isEnabled());
        QVERIFY(CModalStack::Instance().Dialogs().empty());
    }

    // Mode 1 removes only the dialog that ends.
    void modeOneKeepsLaterDialogs()
    {
        // In mode 1, ending first leaves second on the stack (size 1), and second still needs its
        // own button to end.
        CModalStack::Instance().mode = 1;
        std::unique_ptr<SDlgTipChina> first(NewTip(QStringLiteral("first")));
        std::unique_ptr<SDlgTipChina> second(NewTip(QStringLiteral("second")));
        int secondResult = -1;
        OnNextDialog([&](SDlgBase*) {
            OnNextDialog([&](SDlgBase*) {
                first->EndDialog(IDOK);
                QCOMPARE(CModalStack::Instance().Dialogs().size(), std::size_t(1));
                second->findChild<QPushButton*>(QStringLiteral("btn_no"))->click();
            });
            secondResult = second->DoModal();
        });
        QCOMPARE(first->DoModal(top_), IDOK);
        QCOMPARE(secondResult, IDCANCEL);
        CModalStack::Instance().mode = 0;
    }

    void tipResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("confirm") << "btn_ok" << IDOK;
        QTest::newRow("second") << "btn_no" << IDCANCEL;
        QTest::newRow("close") << "btn_close" << IDCLOSE;
        // An empty button name means press Escape, which ends the dialog like the close button.
        QTest::newRow("escape") << "" << IDCLOSE;
    }

    void tipResults()
    {
        QFETCH(QString, button);
        QFETCH(int, expected);
        std::unique_ptr<SDlgTipChina> tip(NewTip(QStringLiteral("text")));
        OnNextDialog([&](SDlgBase* d) {
            if (button.isEmpty())
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>(button)->click();
        });
        QCOMPARE(tip->DoModal(top_), expected);
    }

    // A confirm callback that answers false keeps the box open.
    void callbackKeepsTipOpen()
    {
        SDlgTipChina tip(QStringLiteral("提示"), QStringLiteral("确定"), QStringLiteral("取消"));
        tip.AddLine(QStringLiteral("line"));
        int calls = 0;
        // The first click gets false and the box stays open. The second gets true, and the dialog
        // ends with IDOK.
        tip.onOk = [&] { return ++calls > 1; };
        OnNextDialog([&](SDlgBase* d) {
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("btn_ok"));
            ok->click();
            QVERIFY(d->isVisible());
            ok->click();
        });
        QCOMPARE(tip.DoModal(top_), IDOK);
        QCOMPARE(calls, 2);
    }

    // The failed-files dialog's help button opens the page on failure reasons that ships with
    // the program; when nothing on the desktop can open it, a box gives the page's path.
    void failedFilesHelpOpensShippedPage()
    {
        // One failure reason with one file. The help button is found by its object name.
        SDlgErrorResult dialog(SDlgErrorResult::kFormImport, QStringLiteral("1"), {{"不支持该文件格式", {"/a.txt"}}},
                               QString(), Tr("提示"));
        auto* help = dialog.findChild<QPushButton*>(QStringLiteral("btn_customer"));
        QCOMPARE(help->text(), Tr(kTextFailuresHelp));
        FakeDesktop desktop(1);
        help->click();
        QStringList seen;
        AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
        const QString page = QString::fromStdString(HelpPagePath(HelpPage::FailedFiles));
        QVERIFY2(page.endsWith(QLatin1String("/help/zh/failures.html")), qPrintable(page));
        // Only the first two texts seen are compared: the no-viewer message, then the page path.
        QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoHelpViewer), page}));
        // Both openers appear in the recorded calls, in this order, before the fallback box.
        QCOMPARE(desktop.Calls(), (QStringList{QStringLiteral("xdg-open ") + page, QStringLiteral("gio open ") + page}));
    }

    // Empty lines are skipped; an empty second-button text keeps the layout's own text and
    // leaves the lines as they are.
    void linesAndButtons()
    {
        SDlgTipChina tip(QStringLiteral("提示"), QStringLiteral("one"), QString(), QStringLiteral("three"),
                         QStringLiteral("好"), QString());
        // The empty middle line is dropped from Lines().
        QCOMPARE(tip.Lines(), QStringList({QStringLiteral("one"), QStringLiteral("three")}));
        QStringList texts;
        OnNextDialog([&](SDlgBase* d) {
            for (auto* line : d->findChildren<QLabel*>())
                if (line->property("class").toString() == QLatin1String("cls_tip_txt"))
                    texts << line->text();
            QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("btn_no"))->isHidden());
            // The empty second-button text leaves btn_no shown with the layout's own text.
            QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("btn_no"))->text(), Tr("取消"));
            QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("btn_ok"))->text(), QStringLiteral("好"));
            // The width stays between kBaseWidth and kMaxWidth.
            QVERIFY(d->width() >= SDlgTipChina::kBaseWidth && d->width() <= SDlgTipChina::kMaxWidth);
            d->Recall();
        });
        tip.DoModal(top_);
        QCOMPARE(texts, tip.Lines());
    }

    // Dozens of long lines: the box stays within the screen with its buttons, and the lines
    // scroll.
    void manyLinesScroll()
    {
        SDlgTipChina tip(QStringLiteral("提示"), QStringLiteral("确定"), QString());
        // 80 long lines are more than the dialog can show at once.
        for (int i = 0; i < 80; ++i)
            tip.AddLine(QStringLiteral("/home/someone/a rather long folder name/%1/document.pdf").arg(i));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        OnNextDialog([&](SDlgBase* d) {
            QVERIFY(d->height() <= screen.height());
            QVERIFY(screen.contains(d->geometry()));
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("btn_ok"));
            QVERIFY(ok->isVisible());
            // The button lies wholly inside the dialog, so the lines do not push it off.
            QVERIFY(d->rect().contains(QRect(ok->mapTo(d, QPoint(0, 0)), ok->size())));
            auto* area = d->findChild<QScrollArea*>(QStringLiteral("wnd_tip"));
            // A positive scroll maximum shows that the lines overflow the scroll area instead of
            // growing the dialog.
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
            d->Recall();
        });
        tip.DoModal(top_);
    }

    // The mask covers the parent's content with its corner radii; maximised: all of it, square.
    void maskFollowsParent_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void maskFollowsParent()
    {
        QFETCH(bool, maximised);
        if (maximised) {
            top_->showMaximized();
            // QTRY_VERIFY polls until the window manager has applied the maximise.
            QTRY_VERIFY(top_->width() > 600); // the platform resizes on its own time
        }
        QRect maskRect;
        int radius = -1;
        bool parentDisabled = false;
        SDlgTipChina tip(QStringLiteral("提示"), QStringLiteral("确定"), QString());
        OnNextDialog([&](SDlgBase* d) {
            auto* mask = static_cast<CDlgMask*>(d->Mask());
            QVERIFY(mask);
            maskRect = mask->geometry();
            radius = mask->Radius();
            parentDisabled = !top_->isEnabled();
            d->Recall();
        });
        tip.DoModal(top_);
        QVERIFY(parentDisabled);
        // Normal: the mask sits 7 pixels inside on each side (the shadowMargin) with radius 8 (the
        // cornerRadius). Maximised: the whole rect with square corners.
        QCOMPARE(maskRect, maximised ? top_->rect() : top_->rect().adjusted(7, 7, -7, -7));
        QCOMPARE(radius, maximised ? 0 : 8);
        QVERIFY(top_->isEnabled());
        // The mask is gone once the dialog has ended.
        QVERIFY(!tip.Mask());
    }

    // A hidden parent or none: no mask.
    void noMaskOverHiddenParent()
    {
        // Never shown, so no mask is made over it.
        QWidget hidden;
        bool hadMask = true;
        SDlgTipChina tip(QStringLiteral("提示"), QStringLiteral("确定"), QString());
        OnNextDialog([&](SDlgBase* d) {
            hadMask = d->Mask() != nullptr;
            d->Recall();
        });
        tip.DoModal(&hidden);
        QVERIFY(!hadMask);
    }

    void parentForDialog()
    {
        auto& stack = CModalStack::Instance();
        QWidget hiddenTop;
        stack.AddTopWindow(&hiddenTop);
        // hiddenTop is newer but hidden, so top_ is chosen.
        QCOMPARE(stack.ParentForDialog(), top_); // the newest top window that is shown
        QWidget preferred;
        preferred.show();
        stack.SetPreferredParent(&preferred);
        QCOMPARE(stack.ParentForDialog(), &preferred);
        // A minimised preferred parent is passed over for the newest shown top window.
        preferred.showMinimized();
        QCOMPARE(stack.ParentForDialog(), top_);
        stack.SetPreferredParent(nullptr);
        top_->hide();
        // With no shown window there is no parent, yet NewestTopWindow still reports hiddenTop.
        QCOMPARE(stack.ParentForDialog(), static_cast<QWidget*>(nullptr));
        QCOMPARE(stack.NewestTopWindow(), &hiddenTop);
        stack.RemoveTopWindow(&hiddenTop);
    }

    void templatedBox_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("timed"); // the template carries the finish time
        QTest::newRow("16 ok") << 16 << "btn_ok" << IDOK << false;
        QTest::newRow("0 cancel") << 0 << "btn_cancel" << IDCANCEL << true;
        QTest::newRow("5 close") << 5 << "btn_close" << IDCLOSE << true;
        // expected -1 means the button has no effect on template 13, so the callback recalls the
        // dialog and kRecalledResult is expected.
        QTest::newRow("13 cancel ignored") << 13 << "btn_cancel" << -1 << false;
    }

    void templatedBox()
    {
        QFETCH(int, number);
        QFETCH(QString, button);
        QFETCH(int, expected);
        QFETCH(bool, timed);
        SDlgTipH box(number, {QStringLiteral("压缩完成")}, QStringLiteral("前往导出文件夹"), QStringLiteral("取消"),
                     QStringLiteral("导出成功"));
        // number selects the stacked page directly.
        QCOMPARE(box.Find<QStackedWidget>("tab_page")->currentIndex(), number);
        QCOMPARE(box.Find<QLabel>("end_time")->isHidden(), !timed);
        if (timed)
            QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                        .match(box.Find<QLabel>("end_time")->text())
                        .hasMatch());
        QCOMPARE(box.Find<QPushButton>("btn_ok")->text(), QStringLiteral("前往导出文件夹"));
        OnNextDialog([&](SDlgBase* d) {
            d->findChild<QPushButton*>(button)->click();
            if (d->isVisible())
                d->Recall(); // the button did nothing
        });
        QCOMPARE(box.DoModal(top_), expected == -1 ? kRecalledResult : expected);
    }

    // A second toast replaces the text and restarts the display; the last 200 ms fade out.
    void toastDisplayAndFade()
    {
        SDlgToastOwn toast;
        toast.Show(QStringLiteral("第一条"));
        for (int i = 0; i < 50; ++i)
            toast.Tick();
        // Traced from the numbers: 80 ticks at full, 10 at half and 10 more to hidden make 100
        // ticks, and a 200 ms fade over 20 ticks gives 10 ms a tick. So 50 ticks leave 500 of the
        // 1000 ms display time.
        QCOMPARE(toast.TimeLeft(), 500.0f);
        toast.Show(QStringLiteral("配置成功"));
        QCOMPARE(toast.Lines(), QStringList(QStringLiteral("配置成功")));
        QCOMPARE(toast.TimeLeft(), SDlgToastOwn::kDisplayMs);
        QCOMPARE(toast.findChildren<QLabel*>().size(), 2); // the icon and one line
        QVERIFY(toast.isVisible());
        for (int i = 0; i < 80; ++i)
            toast.Tick();
        // After 80 of the 100 ticks, 200 ms remain and the fade has not yet begun.
        QCOMPARE(toast.windowOpacity(), 1.0);
        for (int i = 0; i < 10; ++i)
            toast.Tick();
        // Halfway through the fade, opacity is about 0.5.
        QVERIFY(qAbs(toast.windowOpacity() - 0.5) < 0.02);
        for (int i = 0; i < 10; ++i)
            toast.Tick();
        QVERIFY(!toast.isVisible());
        // Once hidden, the time is back at kDisplayMs and the fade timer is stopped, ready for the
        // next Show.
        QCOMPARE(toast.TimeLeft(), SDlgToastOwn::kDisplayMs);
        QVERIFY(!toast.HasTimer(SDlgToastOwn::kTimerFade));
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot. The
// moc include supplies Q_OBJECT's code for a class defined in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
