// The PDF-to-image panel in the main window, on PDFs the test writes: loading with refusals,
// a batch to the end with its summary, a damaged file in the batch, a cancel in the middle of
// a file, and the settings kept on leaving.
#include "PanelTestUtil.h"

#include "ui/DesktopOpen.h"
#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/TaskbarProgress.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "common/TestPdf.h"
#include "app/FileIntake.h"
#include "framework/MissionController.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"
#include "pdf2image/CPDF2ImageOutParam.h"
#include "pdf2image/CPDF2ImagePart.h"
#include "pdf2image/PageSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLabel>
#include <QTreeView>

#include <filesystem>
#include <fstream>

using namespace pictavo;
using namespace pictavo::test;
namespace fs = std::filesystem;

class PDF2ImagePartTest : public QObject {
    Q_OBJECT

    PanelHarness<CPDF2ImagePart> h_;
    SDlgMain* main_ = nullptr;
    CPDF2ImagePart* part_ = nullptr;
    fs::path dir_;

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = h_.Path(name);
        writePdf(path, bytes);
        return path;
    }

    void Load(const std::vector<std::string>& paths) { h_.Load(paths); }

    // Starts the batch into dir_/out and runs the event loop until a summary dialog has been
    // answered with `button`.
    Seen RunBatch(const QString& button)
    {
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputDir = (dir_ / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        return h_.RunBatch(button);
    }

private slots:
    void initTestCase()
    {
        // Chinese needs no translator; any other language must find its table.
        QCOMPARE(InstallTranslator(*qApp), !IsChineseLocale(qEnvironmentVariable("PICTAVO_LANG")));
        RegisterPDF2ImagePart();
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init()
    {
        h_.Open();
        main_ = h_.main;
        part_ = h_.part;
        dir_ = h_.dir;
    }

    void cleanup()
    {
        SetApplySelectionToAll(false);
        h_.Close();
    }

    void loadsFolderIntoRows()
    {
        Write("a.pdf", makePdf(2));
        Write("b.pdf", makePdf(3));
        Write("broken.pdf", damagedPdf());
        std::ofstream(dir_ / "c.txt") << "x";
        std::vector<std::string> paths;
        CollectPaths(dir_.string(), paths);
        Seen seen;
        AnswerLoadFailures(&seen);
        Load(paths);
        QCOMPARE(seen.form, SDlgErrorResult::kFormImport);
        QCOMPARE(seen.rows, (QStringList{Tr("PDF解析异常"), QStringLiteral("1. ") + QString::fromStdString((dir_ / "broken.pdf").string()),
                                          Tr("不支持该文件格式"), QStringLiteral("1. ") + QString::fromStdString((dir_ / "c.txt").string())}));
        QCOMPARE(part_->List().Size(), std::size_t{2});
        CTaskListModel* model = part_->Model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->NameHeader(), Tr("文件名称（%d）").replace(QLatin1String("%d"), QLatin1String("2")));
        QCOMPARE(model->data(model->index(1, CTaskListModel::ColPages), Qt::DisplayRole).toString(), QStringLiteral("3"));
        QCOMPARE(model->data(model->index(0, CTaskListModel::ColPageSelection), Qt::DisplayRole).toString(),
                 Tr("全部"));
        QVERIFY(!part_->host->Find<QWidget>("btnDropfile")->isVisibleTo(part_->host));
        QVERIFY(part_->host->Find<QWidget>("winParamRight")->isEnabled());
    }

    // A drag over the empty list lights the drop button up through the style sheet and the
    // light goes when the drag leaves.
    void dropHighlightShows()
    {
        qApp->setStyleSheet(QStringLiteral("QPushButton[hover=\"true\"] { border: none; background: #ff0000; }"));
        auto* drop = part_->host->Find<QWidget>("btnDropfile");
        QVERIFY(drop->isVisible());
        const auto corner = [drop] { return drop->grab().toImage().pixelColor(2, 2); };
        part_->OnDragEnter();
        const QColor lit = corner();
        part_->OnDragLeave();
        const QColor plain = corner();
        qApp->setStyleSheet(QString());
        QCOMPARE(lit, QColor(Qt::red));
        QVERIFY(plain != QColor(Qt::red));
    }

    // Every file succeeds: the window comes forward with only the "导出成功" tip; the outputs
    // exist and the button is idle.
    void batchSucceeds()
    {
        Load({Write("a.pdf", makePdf(2)), Write("b.pdf", makePdf(1))});
        main_->showMinimized();
        const Seen seen = RunBatch(QStringLiteral("btn_no"));
        QVERIFY2(seen.texts.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        QVERIFY(!main_->isMinimized()); // the summary brought the window forward
        QCOMPARE(fs::exists(dir_ / "out"), true);
        int pictures = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out"))
            pictures += entry.is_regular_file() ? 1 : 0;
        QCOMPARE(pictures, 3);
        QVERIFY(!part_->Converting());
        QCOMPARE(part_->host->Find<QAbstractButton>("btnConvert")->text(), Tr("批量转换"));
        part_->UpdateProgress();
        QCOMPARE(part_->host->Find<QLabel>("txtTotalStatus")->text(), QStringLiteral("100% 2/2"));
    }

    // A file damaged after it was listed fails alone: the mixed form with its reason.
    void damagedFileFailsAlone()
    {
        const std::string good = Write("good.pdf", makePdf(1));
        const std::string bad = Write("bad.pdf", makePdf(1));
        Load({good, bad});
        writePdf(bad, damagedPdf());
        const Seen seen = RunBatch(QStringLiteral("btn_outset_close"));
        QCOMPARE(seen.form, SDlgErrorResult::kFormExportSome);
        QVERIFY2(seen.texts.contains(Tr("导出完成！成功%d个，失败%d个，失败原因如下").replace(QLatin1String("%d"), QLatin1String("1"))), qPrintable(seen.texts.join('|')));
        QVERIFY(seen.texts.contains(QStringLiteral("1. ") + QString::fromStdString(bad)));
        const QModelIndex status = part_->Model()->index(1, CTaskListModel::ColStatus);
        QCOMPARE(part_->Model()->data(status, Qt::DisplayRole).toString(), Tr("失败"));
        QVERIFY(part_->Model()->data(status, Qt::ToolTipRole).toString().startsWith(Tr("错误代码：%d\r\n错误信息：%s").section(QLatin1String("%d"), 0, 0)));
    }

    // A custom list applied to all files shows on every row exactly the pages its conversion
    // renders, also on files shorter than the one the list was made on; an empty list shows
    // "全部", a list without a valid page the whole count.
    void appliedCustomListShowsRenderedPages()
    {
        const auto custom = [](const char* pages) { return Tr("自定义:%s").replace(QLatin1String("%s"), QLatin1String(pages)); };
        const auto whole = [](int count) { return Tr("自定义:共%d页").replace(QLatin1String("%d"), QString::number(count)); };
        const struct {
            const char* list; // made on the 10-page file
            QString onTen;    // the rows' texts
            QString onFive;
            int pictures;     // rendered from both files
        } cases[] = {
            {"2-8", custom("2-8"), custom("2-5"), 7 + 4},
            {"1,3", custom("1,3"), custom("1,3"), 2 + 2},
            {"7-9", custom("7-9"), custom("5"), 3 + 1},
            {"", Tr("全部"), Tr("全部"), 10 + 5},
            {"12", whole(10), whole(5), 10 + 5},
        };
        Load({Write("ten.pdf", makePdf(10)), Write("five.pdf", makePdf(5))});
        const auto row = [&](int r) {
            return part_->Model()->data(part_->Model()->index(r, CTaskListModel::ColPageSelection), Qt::DisplayRole).toString();
        };
        for (const auto& c : cases) {
            CPageSelection selection;
            selection.pageCount = 10;
            selection.Choose(CPageSelection::Choice::Custom);
            selection.customText = c.list;
            selection.Recompute();
            SetSharedPageSelection(selection);
            SetApplySelectionToAll(true);
            QCOMPARE(row(0), c.onTen);
            QCOMPARE(row(1), c.onFive);
            fs::remove_all(dir_ / "out");
            const Seen seen = RunBatch(QStringLiteral("btn_no"));
            SetApplySelectionToAll(false);
            QVERIFY2(seen.texts.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
            int pictures = 0;
            for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out"))
                pictures += entry.is_regular_file() ? 1 : 0;
            QCOMPARE(pictures, c.pictures);
        }
    }

    // Stopping while a file converts: no summary, no partial output, the button idle again.
    void cancelInTheMiddleOfAFile()
    {
        Load({Write("long.pdf", makePdf(40))});
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputDir = (dir_ / "out").string() + "/";
        part_->Controller().Settings().picFmt = 1;
        part_->Controller().Settings().outputDpi = 384;
        CFileItemBase* item = part_->List().At(0);
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(0);
        bool stopped = false;
        TaskbarProgress::State launcher = TaskbarProgress::NoProgress;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const auto state = item->ReadState();
            if (!stopped && state.status == kStatusConverting && state.progress > 0) {
                stopped = true;
                part_->UpdateProgress();
                launcher = TaskbarProgress::Instance().CurrentState();
                part_->OnConvert(); // the stop
            }
            if (stopped && !part_->Converting())
                loop.quit();
        });
        part_->OnConvert();
        QVERIFY(part_->Converting());
        watch.start();
        loop.exec();
        QVERIFY(stopped);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(main_->BusyCount(), 0); // the stop's mask is gone with the batch
        QCOMPARE(item->result.load(), kResultCancelled);
        QCOMPARE(part_->host->Find<QAbstractButton>("btnConvert")->text(), Tr("批量转换"));
        // The launcher showed the batch's progress and lets go of it with the batch.
        QCOMPARE(launcher, TaskbarProgress::Normal);
        QCOMPARE(TaskbarProgress::Instance().CurrentState(), TaskbarProgress::NoProgress);
        int left = 0;
        if (fs::exists(dir_ / "out"))
            for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out"))
                left += entry.is_regular_file() ? 1 : 0;
        QCOMPARE(left, 0);
    }

    // Row buttons: remove is refused on a queued row and asks otherwise; open output without
    // an output shows the missing-file toast; the buttons' tips are readable.
    void rowButtons()
    {
        Load({Write("a.pdf", makePdf(1)), Write("b.pdf", makePdf(1))});
        CFileItemBase* first = part_->List().At(0);
        first->phase = kPhaseQueued;
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        part_->OnRowAction(0, CTaskListDelegate::Action::Remove);
        QCOMPARE(part_->List().Size(), std::size_t{2});
        QVERIFY2(seen.contains(Tr("正在执行转换操作中！")), qPrintable(seen.join('|')));
        first->phase = kPhaseIdle;
        ClickInNextDialog(QStringLiteral("btn_ok"));
        part_->OnRowAction(1, CTaskListDelegate::Action::Remove);
        QCOMPARE(part_->List().Size(), std::size_t{1});
        QCOMPARE(part_->Model()->NameHeader(), Tr("文件名称（%d）").replace(QLatin1String("%d"), QLatin1String("1")));
        part_->OnRowAction(0, CTaskListDelegate::Action::OpenOutput);
        QCOMPARE(SDlgToastOwn::Instance()->Lines().join(QString()),
                 Tr("文件不存在：文件可能被删除/重命名/被移动到其他路径"));
        QCOMPARE(SDlgToastOwn::Instance()->IconSkin(), QStringLiteral("toast_error")); // a warning
        const QModelIndex actions = part_->Model()->index(0, CTaskListModel::ColActions);
        QCOMPARE(part_->Model()->data(actions, Qt::AccessibleTextRole).toString(),
                 Tr("开始转换") + QLatin1Char(' ') + Tr("打开输出文件目录") + QLatin1Char(' ') + Tr("移除文件"));
        const QRect cell(0, 0, 118, 44);
        QCOMPARE(CTaskListDelegate::ActionAt(actions, cell, CTaskListDelegate::ButtonRect(CTaskListDelegate::Action::Remove, cell).center()),
                 CTaskListDelegate::Action::Remove);
    }

    // When no file manager shows an output, a box says so with its path: from the row's
    // open-output button and from the reveal after the summary.
    void fileManagerFailuresAreTold()
    {
        Load({Write("a.pdf", makePdf(1))});
        RunBatch(QStringLiteral("btn_no"));
        const QString output = FromUtf8(part_->List().At(0)->OutputPath());
        QVERIFY(!output.isEmpty());
        FakeDesktop desktop(1);
        part_->OnRowAction(0, CTaskListDelegate::Action::OpenOutput);
        QStringList seen;
        AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
        QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoFileManager), output}));
        QCOMPARE(desktop.Calls().size(), 2); // the file manager, then the folder's handler

        RunBatch(QStringLiteral("btn_ok")); // "导出成功", confirmed: the first result is shown
        AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
        QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoFileManager), output}));
    }

    // Starting a row again while its cancelled run still winds down is refused with a word.
    void restartWhileStoppingIsTold()
    {
        Load({Write("long.pdf", makePdf(40))});
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputDir = (dir_ / "out").string() + "/";
        part_->Controller().Settings().outputDpi = 384;
        CFileItemBase* item = part_->List().At(0);
        part_->OnRowAction(0, CTaskListDelegate::Action::Start);
        QTRY_VERIFY_WITH_TIMEOUT(item->ReadState().progress > 0, 60000);
        part_->OnRowAction(0, CTaskListDelegate::Action::Start); // the cancel
        QCOMPARE(item->ReadState().phase, kPhaseIdle);
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        part_->OnRowAction(0, CTaskListDelegate::Action::Start); // before the run has ended
        QVERIFY2(seen.contains(Tr(kTextRowStillStopping)), qPrintable(seen.join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(!item->InUse(), 60000);
        QCOMPARE(item->ReadState().status, kStatusWaiting);
    }

    // While a batch converts, drop, clear and leaving are refused with the busy tip; a long
    // output folder is shortened in the selector with its full path as the tip.
    void refusalsWhileConverting()
    {
        Load({Write("long.pdf", makePdf(40))});
        part_->Controller().Settings().outputDpi = 384;
        part_->Controller().Settings().picFmt = 1;
        const std::string deep = (dir_ / std::string(120, 'd') / "out").string() + "/";
        part_->Controller().Settings().outputDir = deep;
        part_->Controller().Settings().outputType = 1;
        GlobalSetting::Instance().doneCreatDir = false;
        part_->OnOutputDirChanged(false);
        auto* box = part_->host->Find<QComboBox>("cbx_outdir");
        QVERIFY(box->itemText(0).contains(QStringLiteral("...")));
        QCOMPARE(box->toolTip(), QString::fromStdString(deep));

        part_->OnConvert();
        QVERIFY(part_->Converting());
        const std::vector<std::string> drop{(dir_ / "long.pdf").string()};
        const std::function<bool()> actions[] = {
            [&] { return part_->OnDropFiles(&drop); },
            [&] { return part_->OnLeaveModule(Tr("首页")); },
            [&] { part_->OnEmpty(); return part_->List().Size() == 0; },
        };
        for (const auto& action : actions) {
            QStringList seen;
            ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
            QVERIFY(!action());
            QVERIFY2(seen.contains(Tr("正在执行转换操作中！")), qPrintable(seen.join('|')));
        }
        QCOMPARE(part_->List().Size(), std::size_t{1});
        part_->OnConvert(); // the stop
        h_.WaitBatchEnd();
        QVERIFY(!fs::exists(deep) || fs::is_empty(deep));
    }

    // "自定义目录" opens the folder dialog: a chosen folder becomes the custom folder, a
    // cancelled dialog returns the selector to the choice before it.
    void browseOutputFolder()
    {
        const QString chosen = QString::fromStdString((dir_ / "picked").string());
        const struct {
            int before;
            QString answer;
            int selection;
            int outputType;
        } cases[] = {
            {1, QString(), 1, 0},
            {0, QString(), 0, 1},
            {1, chosen, 0, 1},
        };
        auto* box = part_->host->Find<QComboBox>("cbx_outdir");
        const CPdfPanelBase::FolderPicker dialog = CPdfPanelBase::pickFolder;
        for (const auto& c : cases) {
            part_->Controller().Settings().outputDir = (dir_ / "before").string() + "/";
            box->setCurrentIndex(c.before);
            part_->OnOutputChoice(c.before);
            CPdfPanelBase::pickFolder = [&](QWidget*, const QString&) { return c.answer; };
            box->setCurrentIndex(2);
            part_->OnOutputChoice(2);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(box->currentIndex(), c.selection);
            QCOMPARE(part_->Controller().Settings().outputType, c.outputType);
            const std::string expected = c.answer.isEmpty() ? (dir_ / "before").string() + "/" : chosen.toStdString() + "/";
            QCOMPARE(part_->Controller().Settings().outputDir, expected);
        }
        CPdfPanelBase::pickFolder = dialog;
        QVERIFY(fs::is_directory(chosen.toStdString()));
    }

    // Choices made in the controls are written when the window closes and shown again by the
    // next window.
    void settingsSurviveRestart()
    {
        Load({Write("a.pdf", makePdf(1))}); // the settings column is enabled with a list
        part_->host->Find<QRadioButton>("radioPicFmtPNG")->click();
        part_->host->Find<QCheckBox>("checkOutputLongPicture")->click();
        Choose(part_->host->Find<QComboBox>("cbxPDFOutputDPI"), 4);
        QVERIFY(part_->OnMainClose());
        h_.Close();
        init();
        QVERIFY(part_->host->Find<QRadioButton>("radioPicFmtPNG")->isChecked());
        QVERIFY(part_->host->Find<QCheckBox>("checkOutputLongPicture")->isChecked());
        QCOMPARE(part_->host->Find<QComboBox>("cbxPDFOutputDPI")->currentIndex(), 4);
        QCOMPARE(part_->Controller().Settings().outputDpi, 384);
        part_->host->Find<QRadioButton>("radioPicFmtJPG")->click();
        part_->host->Find<QCheckBox>("checkOutputLongPicture")->click();
        part_->Controller().Settings().outputDpi = 192;
        QVERIFY(part_->Controller().Settings().Save());
    }

    // The picture format is one choice: after any two clicks only the last is checked and set.
    void formatChoiceIsExclusive()
    {
        Load({Write("a.pdf", makePdf(1))});
        ClickEveryPair(part_->host, {"radioPicFmtJPG", "radioPicFmtPNG", "radioPicFmtBMP"},
                       [&](int format) { QCOMPARE(part_->Controller().Settings().picFmt, format); });
        part_->host->Find<QRadioButton>("radioPicFmtJPG")->click();
    }

    // A stored resolution that is none of the five choices shows as itself, in its place,
    // and stays until another choice is made.
    void unlistedDpiShowsItself()
    {
        h_.Close();
        CPDF2ImageOutParam stored;
        stored.outputDpi = 300;
        QVERIFY(stored.Save());
        init();
        auto* box = part_->host->Find<QComboBox>("cbxPDFOutputDPI");
        QCOMPARE(box->count(), 6);
        QCOMPARE(box->currentIndex(), 4);
        QCOMPARE(box->currentData().toInt(), 300);
        QVERIFY2(box->currentText().contains(QLatin1String("300")), qPrintable(box->currentText()));
        QCOMPARE(part_->Controller().Settings().outputDpi, 300);
        Choose(box, 5);
        QCOMPARE(part_->Controller().Settings().outputDpi, 384);
        part_->Controller().Settings().outputDpi = 192;
        QVERIFY(part_->Controller().Settings().Save());
    }

    // A full list of 500 rows draws; leaving with a list asks and empties it.
    void fullListAndLeaving()
    {
        const std::string bytes = makePdf(1);
        std::vector<std::string> paths;
        for (int i = 0; i < 500; ++i)
            paths.push_back(Write("f" + std::to_string(i) + ".pdf", bytes));
        Load(paths);
        QCOMPARE(part_->Model()->rowCount(), 500);
        auto* view = part_->host->Find<QTreeView>("divListView");
        view->scrollToBottom();
        QVERIFY(!view->grab().isNull());
        part_->Controller().Settings().outputDpi = 384;
        ClickInNextDialog(QStringLiteral("btn_ok"));
        QVERIFY(main_->GoHome());
        QCOMPARE(part_->List().Size(), std::size_t{0});
        CPDF2ImageOutParam reread;
        QCOMPARE(reread.outputDpi, 384);
    }
};

QTEST_MAIN(PDF2ImagePartTest)
#include "PDF2ImagePartTest.moc"
