// File intake through the main window: the loading dialog over a PDF list, the refused files
// by reason, the switch to the module, and a loading dialog closed half way.
#include "GuiTestUtil.h"

#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/TaskbarProgress.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "common/TestPdf.h"
#include "app/FileIntake.h"
#include "framework/FileList.h"
#include "framework/SDlgErrorResult.h"
#include "framework/SDlgLoadingFiles.h"
#include "pdf2image/CPDF2ImageFileItem.h"
#include "pdfcompress/PdfPageCount.h"

#include <QLabel>
#include <QListWidget>

#include <fstream>
#include <future>

using namespace pictavo;
using namespace pictavo::test;

namespace {

// A PDF list panel; `afterFirst` runs on the worker once the first file is listed.
class ListPanel : public CUnbuiltPart, public IFileListOwner {
public:
    using CUnbuiltPart::CUnbuiltPart;
    bool OnShowModule(int, LPARAM) override { return true; }
    void LoadFiles(std::vector<std::string> paths) override
    {
        LoadFilesInto(*this, paths, list, [this] {
            if (afterFirst && list.Size() == 1)
                afterFirst(*this);
        });
    }
    bool HasFiles() const override { return !list.Empty(); }

    CFileList list{{"pdf"}, [](const std::string& path, Rejection& rejection) {
                        return MakePDF2ImageItem(path, rejection, CountPdfPages);
                    }};
    std::function<void(ListPanel&)> afterFirst;
};

ListPanel* g_panel = nullptr;

struct Shown {
    int form = -1;
    QString message;
    QStringList rows;
};

// Records the next failed-files dialog and closes it with OK (the loading dialog before it is
// left alone).
void RecordErrorDialog(Shown* shown)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, shown] {
        auto* error = dynamic_cast<SDlgErrorResult*>(NewestDialog());
        if (!error)
            return;
        timer->stop();
        timer->deleteLater();
        shown->form = error->Form();
        shown->message = error->Find<QLabel>("text_message")->text();
        for (const auto& row : error->Adapter().Rows())
            shown->rows << row.text;
        error->Find<QAbstractButton>("btn_ok")->click();
    });
    timer->start();
}

} // namespace

class FileIntakeTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    SDlgMain* main_ = nullptr;
    QString dir_;

    std::string File(const QString& name, const std::string& bytes)
    {
        const QString path = dir_ + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path.toStdString();
    }

private slots:
    void initTestCase()
    {
        RegisterModulePart(9, [](SDlgBaseWnd* main, SCtrlPart* host) {
            auto panel = std::make_unique<ListPanel>(main, host);
            g_panel = panel.get();
            return panel;
        });
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init()
    {
        dir_ = folders_.Path(QStringLiteral("in%1").arg(QDateTime::currentMSecsSinceEpoch()));
        main_ = SDlgMain::Create({}, nullptr, folders_.Path(QStringLiteral("run/handoff.sock")).toStdString());
        CFileIntake::Install(main_);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QVERIFY(main_->GoHome());
    }

    void cleanup() { SDlgMain::Destroy(); }

    // A folder tree: every PDF is listed, the others are refused by reason, the module is shown.
    void loadsFolderWithRefusals()
    {
        File(QStringLiteral("a.pdf"), makePdf(2));
        File(QStringLiteral("sub/b.PDF"), makePdf(1));
        File(QStringLiteral("notes.txt"), "text");
        File(QStringLiteral("sub/broken.pdf"), damagedPdf());
        std::vector<std::string> paths;
        CollectPaths(dir_.toStdString(), paths);
        Shown shown;
        RecordErrorDialog(&shown);
        main_->loadFilesHandler(paths, 9);
        QCOMPARE(g_panel->list.Size(), std::size_t{2});
        QCOMPARE(shown.form, SDlgErrorResult::kFormImport);
        QCOMPARE(shown.message, QStringLiteral("2 个文件导入失败，请检查失败原因"));
        const QStringList rows{QStringLiteral("PDF解析异常"), QStringLiteral("1. ") + dir_ + QStringLiteral("/sub/broken.pdf"),
                               QStringLiteral("不支持该文件格式"), QStringLiteral("1. ") + dir_ + QStringLiteral("/notes.txt")};
        QCOMPARE(shown.rows, rows);
        QCOMPARE(main_->Manager()->CurrentCode(), 9);

        // The same file again is a duplicate; the list is unchanged.
        Shown again;
        RecordErrorDialog(&again);
        main_->loadFilesHandler({dir_.toStdString() + "/a.pdf", dir_.toStdString() + "/A.pdf"}, 9);
        QCOMPARE(g_panel->list.Size(), std::size_t{2});
        QCOMPARE(again.rows.value(0), QStringLiteral("PDF解析异常")); // "A.pdf" does not exist: a different path
        QVERIFY(again.rows.contains(QStringLiteral("已存在重复文件")));
        g_panel->list.Clear();
    }

    // Every path refused on an empty list: only the dialog, no switch.
    void allRefusedKeepsModule()
    {
        const std::string txt = File(QStringLiteral("x.txt"), "x");
        Shown shown;
        RecordErrorDialog(&shown);
        main_->loadFilesHandler({txt}, 9);
        QCOMPARE(shown.message, QStringLiteral("1 个文件导入失败，请检查失败原因"));
        QCOMPARE(main_->Manager()->CurrentCode(), 0);
    }

    // Closing the loading dialog half way keeps the files taken so far and still switches; the
    // launcher's progress follows the dialog.
    void closeHalfWay()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 4; ++i)
            paths.push_back(File(QStringLiteral("p%1.pdf").arg(i), makePdf(1)));
        std::promise<void> firstListed;
        g_panel->afterFirst = [&firstListed](ListPanel& panel) {
            firstListed.set_value();
            panel.cancelRequested.wait(0); // until the dialog's close asks to stop
        };
        bool sawDialog = false;
        TaskbarProgress::State launcher = TaskbarProgress::NoProgress;
        OnNextDialog([&](SDlgBase* dialog) {
            auto* loading = dynamic_cast<SDlgLoadingFiles*>(dialog);
            sawDialog = loading != nullptr;
            firstListed.get_future().wait();
            if (loading)
                loading->Tick();
            launcher = TaskbarProgress::Instance().CurrentState();
            dialog->findChild<QAbstractButton*>(QStringLiteral("btn_close"))->click();
        });
        main_->loadFilesHandler(paths, 9);
        g_panel->afterFirst = nullptr;
        QVERIFY(sawDialog);
        // The launcher showed the loading and lets go of it with the dialog.
        QCOMPARE(launcher, TaskbarProgress::Normal);
        QCOMPARE(TaskbarProgress::Instance().CurrentState(), TaskbarProgress::NoProgress);
        QCoreApplication::sendPostedEvents(); // the done message
        QCOMPARE(g_panel->list.Size(), std::size_t{1});
        QCOMPARE(main_->Manager()->CurrentCode(), 9);
        g_panel->list.Clear();
    }
};

QTEST_MAIN(FileIntakeTest)
#include "FileIntakeTest.moc"
