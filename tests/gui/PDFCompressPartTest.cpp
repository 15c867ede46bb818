// The PDF-compression panel in the main window, on PDFs the test writes: the strength
// controls against the stored settings, a batch through Ghostscript with its compressed-size
// column, a damaged file failing alone, and the settings kept after leaving the module.
#include "PanelTestUtil.h"

#include "app/AppStart.h"
#include "app/HandOff.h"
#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "common/TestPdf.h"
#include "pdfcompress/HostilePdf.h"
#include "framework/Naming.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"
#include "pdf2image/CPDF2ImagePart.h"
#include "pdfcompress/CPDFCompressController.h"
#include "pdfcompress/CPDFCompressPart.h"
#include "pdfcompress/CPDFOutParam.h"

#include <QComboBox>
#include <QTreeView>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace pictavo;
using namespace pictavo::test;
namespace fs = std::filesystem;

namespace {

// Holds a worker until the test lets it go.
class Hold {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        changed_.wait(lock, [this] { return released_; });
        held_ = false;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool Holding() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// Work that does not let go: its cancel is taken note of and nothing more.
class HeldMission : public CMissionBase {
public:
    HeldMission(CFileItemBase& item, Hold& hold) : CMissionBase(item), hold_(hold) {}
    int Run() override
    {
        if (BeginRun())
            hold_.Wait();
        FinishRun();
        return 0;
    }

private:
    Hold& hold_;
};

// The compression panel with its files given to held missions.
class HeldPart : public CPDFCompressPart, private IMissionFactory {
public:
    using CPDFCompressPart::CPDFCompressPart;
    ~HeldPart() override { LetGo(); }
    void LetGo()
    {
        hold_.Release();
        manager_.WaitIdle();
    }
    bool Holding() const { return hold_.Holding(); }
    CMissionManager& MissionManager() override { return manager_; }

protected:
    StartOutcome StartAllFiles(SUIShareCustom&) override
    {
        for (CPDFCompressFileItem* item : List().Items())
            manager_.AddTask(*item);
        return {true, {}};
    }

private:
    std::unique_ptr<IMission> CreateMission(CFileItemBase& item) override
    {
        return std::make_unique<HeldMission>(item, hold_);
    }

    Hold hold_;
    CMissionManager manager_{*this, *this};
};

} // namespace

class PDFCompressPartTest : public QObject {
    Q_OBJECT

    PanelHarness<CPDFCompressPart> h_;
    // The harness's window, panel and folder of the case, through every restart.
    SDlgMain*& main_ = h_.main;
    CPDFCompressPart*& part_ = h_.part;
    fs::path& dir_ = h_.dir;

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = h_.Path(name);
        writePdf(path, bytes);
        return path;
    }

    // Starts the batch into dir_/out and runs the event loop until the summary has been
    // answered with `button`; `convertText` gets the button's text while the batch runs.
    Seen RunBatch(const QString& button, QString* convertText = nullptr)
    {
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputdir = (dir_ / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        return h_.RunBatch(button, [&] {
            if (convertText)
                *convertText = h_.Find<QAbstractButton>("btnPDFConvert")->text();
        });
    }

    std::vector<fs::path> Outputs() const
    {
        std::vector<fs::path> files;
        if (fs::exists(dir_ / "out"))
            for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out"))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        return files;
    }

    // A new main window (and panel) over the settings file as it is now.
    void Restart()
    {
        h_.Close();
        init();
    }

private slots:
    void initTestCase()
    {
        // The English run must really read English; the Chinese run keeps the sources.
        const bool english = InstallTranslator(*qApp);
        if (qEnvironmentVariable("PICTAVO_LANG").startsWith(QLatin1String("en")))
            QVERIFY(english);
        RegisterPDF2ImagePart(); // the window opens on it
        RegisterPDFCompressPart();
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init() { h_.Open(); }

    void cleanup() { h_.Close(); }

    // The strength controls show the stored settings; values outside what the boxes offer
    // show the defaults. The mode decides which of the level and ratio boxes is shown.
    void controlsShowStoredSettings()
    {
        const struct {
            int model, level, ratio;
            int modeIndex, levelIndex, ratioIndex;
        } cases[] = {
            {0, 2, 30, 0, 2, 2},  {1, 0, 100, 1, 0, 9}, {1, 1, 10, 1, 1, 0},
            {3, 5, 200, 0, 1, 4}, {1, 1, 0, 1, 1, 4},   {1, 1, 55, 1, 1, 4},
        };
        for (const auto& c : cases) {
            h_.Close();
            CPDFOutParam stored;
            stored.model = c.model;
            stored.level = c.level;
            stored.ratio = c.ratio;
            QVERIFY(stored.Save());
            init();
            const QString label = QStringLiteral("model %1 level %2 ratio %3").arg(c.model).arg(c.level).arg(c.ratio);
            QVERIFY2(h_.Find<QComboBox>("cbxPDFCompressModel")->currentIndex() == c.modeIndex, qPrintable(label));
            QVERIFY2(h_.Find<QComboBox>("cbxPDFCompressLevel")->currentIndex() == c.levelIndex, qPrintable(label));
            QVERIFY2(h_.Find<QComboBox>("cbxPDFCompressRatio")->currentIndex() == c.ratioIndex, qPrintable(label));
            QVERIFY2(h_.Find<QWidget>("winCompressLevel")->isHidden() == (c.modeIndex == 1), qPrintable(label));
            QVERIFY2(h_.Find<QWidget>("winCompressRatio")->isHidden() == (c.modeIndex == 0), qPrintable(label));
        }
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressModel")->itemText(1), Tr("自定义压缩"));
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressLevel")->itemText(0), Tr("高"));
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressRatio")->itemText(9), QStringLiteral("100"));
        QCOMPARE(h_.Find<QAbstractButton>("btnHelpCompressRatio")->toolTip(),
                 Tr("注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    }

    // Each choice is stored at once; the mode switches the shown box both ways.
    void choicesStoreAtOnce()
    {
        auto* mode = h_.Find<QComboBox>("cbxPDFCompressModel");
        CPDFOutParam& settings = part_->Controller().Settings();
        const struct {
            const char* box;
            int index;
            int CPDFOutParam::*field;
            int stored;
        } cases[] = {
            {"cbxPDFCompressModel", 1, &CPDFOutParam::model, 1}, {"cbxPDFCompressRatio", 0, &CPDFOutParam::ratio, 10},
            {"cbxPDFCompressRatio", 6, &CPDFOutParam::ratio, 70}, {"cbxPDFCompressModel", 0, &CPDFOutParam::model, 0},
            {"cbxPDFCompressLevel", 0, &CPDFOutParam::level, 0}, {"cbxPDFCompressLevel", 2, &CPDFOutParam::level, 2},
        };
        for (const auto& c : cases) {
            Choose(h_.Find<QComboBox>(c.box), c.index);
            QCOMPARE(settings.*c.field, c.stored);
            QCOMPARE(h_.Find<QWidget>("winCompressRatio")->isHidden(), mode->currentIndex() == 0);
            QCOMPARE(h_.Find<QWidget>("winCompressLevel")->isHidden(), mode->currentIndex() == 1);
        }
    }

    // Two PDFs through Ghostscript: the success tip, the compressed-size column filled from
    // the outputs, the button's texts while converting and after.
    void batchFillsCompressedSizes()
    {
        QCOMPARE(h_.Find<QAbstractButton>("btnPDFConvert")->text(), Tr("批量压缩"));
        const std::string pictures = Write("pictures.pdf", makePdf({{595, 842, 400}, {595, 842, 400}}));
        h_.Load({pictures, Write("text.pdf", makePdf(2))});
        QCOMPARE(part_->List().Size(), std::size_t{2});
        auto* view = h_.Find<QTreeView>("lvPDF");
        QVERIFY(view->isColumnHidden(CTaskListModel::ColPageSelection));
        const QAbstractItemModel* model = view->model();
        QCOMPARE(model->headerData(CTaskListModel::ColSize, Qt::Horizontal, Qt::DisplayRole).toString(), Tr("原文件大小"));
        QCOMPARE(model->headerData(CTaskListModel::ColPages, Qt::Horizontal, Qt::DisplayRole).toString(), Tr("压缩后大小"));
        QCOMPARE(h_.Cell(0, CTaskListModel::ColPages), QStringLiteral("--"));
        part_->Controller().Settings().model = 0;
        part_->Controller().Settings().level = 0;

        QString convertTextWhileRunning;
        const Seen seen = RunBatch(QStringLiteral("btn_no"), &convertTextWhileRunning);
        QCOMPARE(convertTextWhileRunning, Tr("取消压缩"));
        QVERIFY2(seen.lines.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        QVERIFY(!part_->Converting());
        QCOMPARE(h_.Find<QAbstractButton>("btnPDFConvert")->text(), Tr("批量压缩"));
        QCOMPARE(Outputs().size(), std::size_t{2});
        for (int row = 0; row < 2; ++row) {
            const std::string output = part_->List().At(static_cast<std::size_t>(row))->OutputPath();
            QVERIFY(fs::exists(output));
            QCOMPARE(h_.Cell(row, CTaskListModel::ColPages), FromUtf8(FormatFileSize(FileSizeOf(output))));
        }
        QVERIFY(fs::file_size(part_->List().At(0)->OutputPath()) < fs::file_size(pictures));
    }

    // A damaged PDF fails alone: the mixed summary with its reason, its row failed with "--"
    // and no output of its own.
    void damagedFileFailsAlone()
    {
        const std::string good = Write("good.pdf", makePdf(1));
        const std::string bad = Write("bad.pdf", damagedPdf());
        h_.Load({good, bad});
        QCOMPARE(part_->List().Size(), std::size_t{2});
        const Seen seen = RunBatch(QStringLiteral("btn_outset_close"));
        QCOMPARE(seen.form, SDlgErrorResult::kFormExportSome);
        QVERIFY2(seen.texts.contains(Filled("导出完成！成功%d个，失败%d个，失败原因如下", {1, 1})),
                 qPrintable(seen.texts.join('|')));
        QVERIFY(seen.texts.contains(QStringLiteral("1. ") + FromUtf8(bad)));
        QCOMPARE(h_.Cell(1, CTaskListModel::ColStatus), Tr("失败"));
        QCOMPARE(h_.Cell(1, CTaskListModel::ColPages), QStringLiteral("--"));
        QVERIFY(part_->List().At(1)->OutputPath().empty());
        QVERIFY(Outputs() == std::vector<fs::path>{part_->List().At(0)->OutputPath()});
        QCOMPARE(h_.Find<QAbstractButton>("btnPDFConvert")->text(), Tr("批量压缩"));
    }

    // "btn_opendir" on a custom folder that cannot be made says so; on one that no file
    // manager shows, it says that.
    void openFolderThatCannotBeMade()
    {
        std::ofstream(dir_ / "plain") << "a file where a folder should be";
        h_.Load({Write("one.pdf", makePdf(1))}); // the settings column is enabled with a list
        part_->Controller().Settings().outputdir = (dir_ / "plain" / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        Choose(h_.Find<QComboBox>("cbx_outdir"), 0); // the custom folder
        auto* open = h_.Find<QAbstractButton>("btn_opendir");
        QVERIFY(open->isEnabled());
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        open->click();
        QVERIFY2(seen.contains(Tr("该目录不存在")), qPrintable(seen.join('|')));
        QVERIFY(!fs::exists(dir_ / "plain" / "out"));

        // A folder that is there, but no file manager shows it: said as such, with the folder.
        const std::string there = (dir_ / "there").string() + "/";
        part_->Controller().Settings().outputdir = there;
        part_->OnOutputDirChanged(false);
        FakeDesktop desktop(1);
        open->click();
        AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
        QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoFileManager), FromUtf8(there)}));
        QVERIFY(fs::is_directory(there));
    }

    // A hand-over to another module whose every file is refused leaves this panel current and
    // still reached by its messages: a batch added through its own road ends with its summary.
    void refusedHandOverKeepsPanelAttached()
    {
        const std::string text = h_.Path("notes.txt");
        std::ofstream(text) << "not a picture";
        const HandOffWriteResult written = WriteHandOffFile({text});
        QVERIFY(written.ok());
        Seen refused;
        AnswerLoadFailures(&refused);
        main_->SetHandOffList({"pdf2image", written.name});
        main_->ProcessHandOff();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QVERIFY2(refused.rows.contains(QStringLiteral("1. ") + FromUtf8(text)), qPrintable(refused.rows.join('|')));
        QCOMPARE(main_->Manager()->CurrentCode(), CPDFCompressPart::kModuleCode);
        const auto handlers = main_->HandlerWindows();
        QVERIFY(std::find(handlers.begin(), handlers.end(), part_->host) != handlers.end());
        QVERIFY(main_->HasTimer(TIMER_PROGRESS));

        h_.Load({Write("one.pdf", makePdf(1))});
        QCOMPARE(part_->List().Size(), std::size_t{1});
        const Seen seen = RunBatch(QStringLiteral("btn_no"));
        QVERIFY2(seen.lines.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        QVERIFY(!part_->Converting());
    }

    // Closing the window while a slow page compresses: the batch is cancelled (Ghostscript
    // killed), the busy mask shows while the window waits for the worker, then the window
    // closes by itself without a summary and with the mask gone.
    void closingDuringSlowPageCancelsIt()
    {
        h_.Load({Write("slow.pdf", slowPagePdf(3000000))});
        QCOMPARE(part_->List().Size(), std::size_t{1});
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputdir = (dir_ / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        QStringList seen; // any dialog (there should be none) is noted and closed
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (SDlgBase* d = NewestDialog()) {
                seen << d->windowTitle();
                d->Recall();
            }
        });
        watch.start();
        part_->OnConvert();
        QVERIFY(part_->Converting());
        main_->forcedClose = true;
        main_->OnClose();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!main_->Destroyed());
        QCOMPARE(main_->BusyCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(main_->Destroyed(), 60000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(main_->BusyCount(), 0);
        QVERIFY(seen.isEmpty());
        QVERIFY(Outputs().empty());
    }

    // Work that does not let go when it is cancelled: the window waits for it behind the busy
    // mask at most kCloseWaitMs, then closes while the work still holds its worker, which the
    // program then ends without.
    void closingIsBoundedWhenWorkDoesNotLetGo()
    {
        RegisterModulePart(CPDFCompressPart::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
            return std::make_unique<HeldPart>(mainWnd, host);
        });
        struct Restore {
            ~Restore() { RegisterPDFCompressPart(); }
        } restore;
        Restart();
        auto* part = dynamic_cast<HeldPart*>(part_);
        QVERIFY(part);
        h_.Load({Write("held.pdf", makePdf(1))});
        QCOMPARE(part_->List().Size(), std::size_t{1});
        part_->OnConvert();
        QVERIFY(part_->Converting());
        QTRY_VERIFY(part->Holding());
        main_->forcedClose = true;
        main_->OnClose();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!main_->Destroyed());
        QCOMPARE(main_->BusyCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(main_->Destroyed(), 3 * kCloseWaitMs);
        QVERIFY(part->Holding());
        QVERIFY(WorkersAbandoned());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(main_->BusyCount(), 0);
        part->LetGo();
    }

    // Choices are written when the module is left and when the window closes, and read by
    // new settings and a new panel.
    void settingsSurviveLeaving()
    {
        Choose(h_.Find<QComboBox>("cbxPDFCompressModel"), 1);
        Choose(h_.Find<QComboBox>("cbxPDFCompressRatio"), 7);
        Choose(h_.Find<QComboBox>("cbxPDFCompressLevel"), 2);
        QVERIFY(main_->GoHome());
        CPDFOutParam reread;
        QCOMPARE(reread.model, 1);
        QCOMPARE(reread.ratio, 80);
        QCOMPARE(reread.level, 2);
        Restart();
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressModel")->currentIndex(), 1);
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressRatio")->currentIndex(), 7);
        QCOMPARE(h_.Find<QComboBox>("cbxPDFCompressLevel")->currentIndex(), 2);
        QVERIFY(!h_.Find<QWidget>("winCompressRatio")->isHidden());
        Choose(h_.Find<QComboBox>("cbxPDFCompressRatio"), 2);
        QVERIFY(part_->OnMainClose());
        QCOMPARE(CPDFOutParam().ratio, 30);
    }
};

QTEST_MAIN(PDFCompressPartTest)
#include "PDFCompressPartTest.moc"
