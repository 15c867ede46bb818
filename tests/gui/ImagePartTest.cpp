// The image panel in the main window, on pictures the test draws: loading with refusals, the
// rows' cells, the settings controls writing the options, a batch to its summary, a picture
// that fails in the batch, cancelling, removing and clearing rows, leaving during a batch and
// the settings kept for the next window.
#include "PanelTestUtil.h"

#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "app/FileIntake.h"
#include "framework/SDlgErrorResult.h"
#include "image/CiAdapterList.h"
#include "image/FileArgCmps.h"
#include "image/ImgError.h"
#include "image/SPartMoudleImageController.h"
#include "pdf2image/CPDF2ImagePart.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

using namespace pictavo;
using namespace pictavo::test;
namespace fs = std::filesystem;

namespace {

// Answers every dialog that opens while it lives with the first visible button of
// `buttons`, and records what each showed.
class DialogAnswerer {
public:
    explicit DialogAnswerer(QStringList buttons) : buttons_(std::move(buttons))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    QList<Seen> seen;

private:
    void Answer()
    {
        SDlgBase* dialog = NewestDialog();
        if (!dialog || !dialog->isVisible())
            return;
        Seen record;
        RecordDialog(dialog, &record);
        seen << record;
        for (const QString& name : buttons_)
            if (auto* b = dialog->findChild<QAbstractButton*>(name); b && b->isVisible()) {
                b->click();
                return;
            }
        dialog->Recall();
    }

    QStringList buttons_;
    QTimer timer_;
};

} // namespace

class ImagePartTest : public QObject {
    Q_OBJECT

    // Its Close() is not used: ending a running batch needs the event loop (see cleanup()).
    PanelHarness<SPartMoudleImageController> h_;
    SDlgMain* main_ = nullptr;
    SPartMoudleImageController* part_ = nullptr;
    fs::path dir_;

    CiFileArgCmps& Options() { return part_->Bll().Options(); }

    template <class W>
    W* Find(const char* name) const
    {
        return h_.Find<W>(name);
    }

    std::string Picture(const std::string& name, int width, int height, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        for (int y = 0; y < height; y += 7)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        const std::string path = h_.Path(name);
        if (!image.save(QString::fromStdString(path), format))
            qFatal("cannot write %s", path.c_str());
        return path;
    }

    std::string Garbage(const std::string& name)
    {
        const std::string path = h_.Path(name);
        std::ofstream(path) << "this is not a picture";
        return path;
    }

    void Load(const std::vector<std::string>& paths) { h_.Load(paths); }
    QString Cell(int row, int column, int role = Qt::DisplayRole) const { return h_.Cell(row, column, role); }

    // JPG output into dir_/out, fast mode.
    void OutputIntoFolder()
    {
        Options().SetOutputFormatName("jpg");
        Options().SetMode(kModeFast);
        Options().SetOutputType(1);
        Options().SetDir((dir_ / "out").string() + "/");
        GlobalSetting::Instance().doneCreatDir = false;
    }

    // Runs the event loop until the batch has ended, and the window's messages it left.
    void WaitBatchEnd()
    {
        h_.WaitBatchEnd();
        QCoreApplication::sendPostedEvents();
    }

    int FilesIn(const fs::path& folder) const
    {
        int files = 0;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                files += entry.is_regular_file() ? 1 : 0;
        return files;
    }

    static QString Numbered(const std::string& path) { return QStringLiteral("1. ") + QString::fromStdString(path); }

private slots:
    void initTestCase()
    {
        // Chinese needs no translator; any other language must find its table.
        QCOMPARE(InstallTranslator(*qApp), !IsChineseLocale(qEnvironmentVariable("PICTAVO_LANG")));
        RegisterImagePart();
        RegisterPDF2ImagePart(); // the window starts on it
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init()
    {
        h_.Open();
        main_ = h_.main;
        part_ = h_.part;
        dir_ = h_.dir;
    }

    // The list lives on with the process's controller: the batch is ended and the rows go.
    void cleanup()
    {
        if (part_->Converting()) {
            DialogAnswerer answer({QStringLiteral("btn_no"), QStringLiteral("btn_outset_close")});
            part_->OnConvert();
            WaitBatchEnd();
        }
        QVERIFY(part_->Bll().ClearRows());
        SDlgMain::Destroy();
        h_.main = main_ = nullptr;
        h_.part = part_ = nullptr;
    }

    // On an empty list the settings column is disabled and reads so under the program's
    // style sheet: its titles grey, dark again once a picture is listed.
    void settingsColumnLooksDisabledWhenEmpty()
    {
        QFile sheet(QStringLiteral(":/styles/default.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        auto* column = Find<QWidget>("winImageRight");
        QLabel* title = nullptr;
        for (QLabel* label : column->findChildren<QLabel*>())
            if (!title && label->property("class").toString() == QLatin1String("param_title") && !label->text().isEmpty())
                title = label;
        QVERIFY(title);
        // The darkest pixel of the title's text.
        const auto ink = [title] {
            const QImage picture = title->grab().toImage();
            int darkest = 255;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    darkest = std::min(darkest, qGray(picture.pixel(x, y)));
            return darkest;
        };
        QVERIFY(!column->isEnabled());
        const int empty = ink();
        Load({Picture("a.png", 20, 20, "PNG")});
        QVERIFY(column->isEnabled());
        const int listed = ink();
        qApp->setStyleSheet(QString());
        QVERIFY2(empty > 150, qPrintable(QString::number(empty)));
        QVERIFY2(listed < 100, qPrintable(QString::number(listed)));
    }

    // Pictures become rows with their name, size and pixel size; a damaged picture, an
    // unsupported file and a second copy of a listed picture are refused by reason.
    void loadsPicturesWithRefusals()
    {
        const std::string png = Picture("a.png", 40, 30, "PNG");
        const std::string jpg = Picture("b.jpg", 20, 10, "JPEG");
        const std::string broken = Garbage("broken.png");
        const std::string text = Garbage("notes.txt");
        Seen seen;
        AnswerLoadFailures(&seen);
        Load({png, jpg, broken, text, png});

        ReasonMap expected{{kReasonUnsupported, {text}}, {kReasonDuplicate, {png}}, {kReasonParseFailed, {broken}}};
        QStringList rows;
        for (const auto& [reason, paths] : expected)
            rows << Tr(reason) << Numbered(paths.front());
        QCOMPARE(seen.form, SDlgErrorResult::kFormImport);
        QCOMPARE(seen.rows, rows);

        QCOMPARE(part_->Model()->rowCount(), 2);
        const struct {
            int row;
            QString name, size, dimension;
        } cells[] = {
            {0, QStringLiteral("a.png"), QString::fromStdString(AnalysisSizeText(fs::file_size(png))), QStringLiteral("40*30")},
            {1, QStringLiteral("b.jpg"), QString::fromStdString(AnalysisSizeText(fs::file_size(jpg))), QStringLiteral("20*10")},
        };
        for (const auto& c : cells) {
            QCOMPARE(Cell(c.row, CiAdapterList::ColName), c.name);
            QCOMPARE(Cell(c.row, CiAdapterList::ColSize), c.size);
            QCOMPARE(Cell(c.row, CiAdapterList::ColDimension), c.dimension);
            QCOMPARE(Cell(c.row, CiAdapterList::ColResultSize), QStringLiteral(" --"));
            QCOMPARE(Cell(c.row, CiAdapterList::ColStatus), Tr("待处理"));
        }
        QCOMPARE(Find<QLabel>("txtTotalStatus")->text(), Tr("无转换任务"));
        QVERIFY(Find<QWidget>("winImageRight")->isEnabled());
        QVERIFY(!Find<QWidget>("btnDropfile")->isVisibleTo(part_->host));
        QVERIFY(Find<QWidget>("divFileList")->isVisibleTo(part_->host));
    }

    // Each control writes the working options at once, with the boxes' limits applied and
    // the clamped value shown.
    void controlsWriteOptions()
    {
        Load({Picture("a.png", 8, 8, "PNG")});
        Find<QRadioButton>("radio_cmpsPNG")->click();
        QCOMPARE(Options().Working().formatExt, std::string("png"));
        QCOMPARE(Options().Saved().formatExt, std::string("png"));
        Find<QRadioButton>("radio_cmpsKeepFmt")->click();
        QCOMPARE(Options().Working().formatExt, std::string(kKeepFormatName));
        QCOMPARE(Find<QRadioButton>("radio_cmpsKeepFmt")->text(), Tr("原格式导出"));

        const struct {
            const char* radio;
            int mode;
            const char* group;
        } modes[] = {{"radio_cmpsRatio", kModeRatio, "wnd_cmpsRatio"},
                     {"radio_cmpsPixel", kModePixel, "wnd_cmpsPixel"},
                     {"radio_cmpsSize", kModeSize, "wnd_cmpsSize"},
                     {"radio_cmpsValFast", kModeFast, "wnd_cmpsFast"}};
        for (const auto& m : modes) {
            Find<QRadioButton>(m.radio)->click();
            QCOMPARE(Options().Working().mode, m.mode);
            for (const char* group : {"wnd_cmpsFast", "wnd_cmpsRatio", "wnd_cmpsPixel", "wnd_cmpsSize"})
                QCOMPARE(Find<QWidget>(group)->isVisibleTo(part_->host), qstrcmp(group, m.group) == 0);
            QCOMPARE(Find<QWidget>("wnd_size_ratio")->isVisibleTo(part_->host), m.mode == kModeRatio);
        }
        Choose(Find<QComboBox>("cbx_cmpsValFast"), 2);
        QCOMPARE(Options().Working().fastQuality, 2);

        const struct {
            const char* edit;
            int unit; // size box only
            const char* typed;
            const char* shown;
            std::function<bool(const CiImageOptions&)> stored;
        } boxes[] = {
            {"edit_cmpsValRatio", 0, "250", "100", [](const CiImageOptions& o) { return o.ratioQuality == 100; }},
            {"edit_cmpsValRatio", 0, "0", "1", [](const CiImageOptions& o) { return o.ratioQuality == 1; }},
            {"edit_cmpsSizeRatio", 0, "50", "50", [](const CiImageOptions& o) { return o.ratioSize == 0.5; }},
            {"edit_cmpsPixelWidth", 0, "60000", "49999", [](const CiImageOptions& o) { return o.pixelWidth == 49999; }},
            {"edit_cmpsPixelHeight", 0, "480", "480", [](const CiImageOptions& o) { return o.pixelHeight == 480; }},
            {"edit_cmpsSize", 1, "5000", "4095", [](const CiImageOptions& o) { return o.fileSize == 4095LL * 1048576; }},
            {"edit_cmpsSize", 0, "2048", "2048", [](const CiImageOptions& o) { return o.fileSize == 2097152; }},
        };
        for (const auto& b : boxes) {
            Choose(Find<QComboBox>("cbbx_size_unit"), b.unit);
            auto* edit = Find<QLineEdit>(b.edit);
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(b.typed));
            QCOMPARE(edit->text(), QString::fromLatin1(b.shown));
            QVERIFY2(b.stored(Options().Working()), b.edit);
            QVERIFY2(b.stored(Options().Saved()), b.edit);
        }
        // The step buttons stop at the box's limits.
        Find<QLineEdit>("edit_cmpsValRatio")->clear();
        QTest::keyClicks(Find<QLineEdit>("edit_cmpsValRatio"), QStringLiteral("99"));
        Find<QAbstractButton>("btn_ValRatio_up")->click();
        QCOMPARE(Options().Working().ratioQuality, 100);
        QVERIFY(!Find<QAbstractButton>("btn_ValRatio_up")->isEnabled());
        Find<QAbstractButton>("btn_ValRatio_down")->click();
        QCOMPARE(Find<QLineEdit>("edit_cmpsValRatio")->text(), QStringLiteral("99"));
    }

    // The format and the mode are each one choice, whichever row their buttons sit in: after
    // any two clicks the last button clicked is the only one checked, and it is what the
    // options hold and what the panel shows.
    void choicesAreExclusive()
    {
        Load({Picture("a.png", 8, 8, "PNG")});
        const std::vector<const char*> modes{"radio_cmpsValFast", "radio_cmpsRatio", "radio_cmpsPixel", "radio_cmpsSize"};
        const char* const groups[] = {"wnd_cmpsFast", "wnd_cmpsRatio", "wnd_cmpsPixel", "wnd_cmpsSize"};
        ClickEveryPair(part_->host, modes, [&](int mode) {
            QCOMPARE(Options().Working().mode, mode);
            QCOMPARE(Options().Saved().mode, mode);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(Find<QWidget>(groups[i])->isVisibleTo(part_->host), i == mode);
        });
        const std::vector<const char*> formats{"radio_cmpsKeepFmt", "radio_cmpsJPG", "radio_cmpsPNG", "radio_cmpsBMP"};
        const std::string exts[] = {kKeepFormatName, "jpg", "png", "bmp"};
        ClickEveryPair(part_->host, formats, [&](int format) { QCOMPARE(Options().Working().formatExt, exts[format]); });
    }

    // Both help links open the page on the modes that ships with the program, in the window's
    // language; when nothing on the desktop can open it, a box gives the page's path.
    void helpLinksOpenShippedPage()
    {
        Load({Picture("a.png", 8, 8, "PNG")});
        const QString lang = IsChineseLocale(qEnvironmentVariable("PICTAVO_LANG")) ? QStringLiteral("zh") : QStringLiteral("en");
        const QString page = QString::fromStdString(HelpPagePath(HelpPage::ImageModes));
        QVERIFY2(page.endsWith(QStringLiteral("/help/%1/image.html").arg(lang)), qPrintable(page));
        QVERIFY(QFile::exists(QStringLiteral(PICTAVO_SOURCE_DIR "/docs/help/%1/image.html").arg(lang)));
        for (const char* name : {"lnk_helper", "lnk_cmpsSize_helper"}) {
            FakeDesktop desktop(1);
            auto* link = Find<QLabel>(name);
            QVERIFY2(!link->openExternalLinks(), name);
            emit link->linkActivated(QStringLiteral("image.html"));
            QStringList seen;
            AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
            QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoHelpViewer), page}));
            QCOMPARE(desktop.Calls().first(), QStringLiteral("xdg-open ") + page);
        }
    }

    // Every picture converts: the "导出成功" tip, the outputs written, the rows done with
    // their new size, the button idle and the progress line full (also through the timer's
    // message).
    void batchSucceeds()
    {
        Load({Picture("a.png", 64, 48, "PNG"), Picture("b.bmp", 32, 32, "BMP")});
        OutputIntoFolder();
        const Seen seen = h_.RunBatch(QStringLiteral("btn_no"));
        QVERIFY2(seen.texts.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        QVERIFY(fs::exists(dir_ / "out" / "a.jpg"));
        QVERIFY(fs::exists(dir_ / "out" / "b.jpg"));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(Cell(row, CiAdapterList::ColStatus), QStringLiteral("100 %"));
            QVERIFY(Cell(row, CiAdapterList::ColResultSize) != QStringLiteral(" --"));
        }
        QCOMPARE(Cell(0, CiAdapterList::ColResultSize),
                 QString::fromStdString(AnalysisSizeText(fs::file_size(dir_ / "out" / "a.jpg"))));
        QCOMPARE(Find<QAbstractButton>("btn_img_convert")->text(), Tr("批量压缩"));
        Find<QLabel>("txtTotalStatus")->clear();
        SendMessage(main_, WM_IMAGE_PROGRESS);
        QCOMPARE(Find<QLabel>("txtTotalStatus")->text(), QStringLiteral("100% 2/2"));
        QCOMPARE(main_->BusyCount(), 0);
        // A picture added after the batch waits: the line does not read as all done.
        Load({Picture("c.png", 16, 16, "PNG")});
        SendMessage(main_, WM_IMAGE_PROGRESS);
        QCOMPARE(Find<QLabel>("txtTotalStatus")->text(), QStringLiteral("66% 2/3"));
    }

    // A picture damaged after it was listed fails alone: the mixed summary with its reason,
    // the row failed with its error in the tip.
    void damagedPictureFailsAlone()
    {
        const std::string good = Picture("good.png", 30, 30, "PNG");
        const std::string bad = Picture("bad.png", 30, 30, "PNG");
        Load({good, bad});
        Garbage("bad.png");
        OutputIntoFolder();
        const Seen seen = h_.RunBatch(QStringLiteral("btn_outset_close"));
        QCOMPARE(seen.form, SDlgErrorResult::kFormExportSome);
        QVERIFY2(seen.texts.contains(Filled("导出完成！成功%d个，失败%d个，失败原因如下", {1, 1})), qPrintable(seen.texts.join('|')));
        // Listed under the engine's cause, the lead of the row's tip, not under a general text.
        const ImgError cause = part_->Bll().Rows().at(1).engineError;
        QVERIFY(cause != ImgError::None && cause != ImgError::Internal);
        QCOMPARE(seen.rows, (QStringList{Tr(ImgErrorLead(cause)), Numbered(bad)}));
        QCOMPARE(Cell(1, CiAdapterList::ColStatus), Tr("失败"));
        QVERIFY(Cell(1, CiAdapterList::ColStatus, Qt::ToolTipRole).startsWith(Tr("错误代码：%d\r\n错误信息：%s").section(QLatin1String("%d"), 0, 0)));
        QCOMPARE(FilesIn(dir_ / "out"), 1);
    }

    // Cancelling right after the start: rows that did not finish are pending again with the
    // start button and listed under "用户取消"; no output is left for them; the mask is gone.
    void cancelReturnsRowsToPending()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 6; ++i)
            paths.push_back(Picture("p" + std::to_string(i) + ".png", 900, 900, "PNG"));
        Load(paths);
        OutputIntoFolder();
        DialogAnswerer answer({QStringLiteral("btn_no"), QStringLiteral("btn_outset_close")});
        part_->OnConvert();
        QCOMPARE(Find<QAbstractButton>("btn_img_convert")->text(), Tr("取消压缩"));
        part_->OnConvert(); // the cancel
        WaitBatchEnd();
        const ReasonMap failed = part_->Bll().FailedFiles();
        const auto cancelled = failed.find(kReasonUserCancelled);
        QVERIFY(cancelled != failed.end());
        int done = 0;
        for (const CiImageItem& row : part_->Bll().Rows()) {
            const bool listed = std::count(cancelled->second.begin(), cancelled->second.end(), row.path) == 1;
            if (row.state == kRowDone) {
                ++done;
                QVERIFY(!listed);
            } else {
                QCOMPARE(row.state, kRowPending);
                QCOMPARE(row.action, kRowActionStart);
                QVERIFY(listed);
            }
        }
        QVERIFY(done < 6);
        QCOMPARE(FilesIn(dir_ / "out"), done);
        QCOMPARE(main_->BusyCount(), 0);
        QCOMPARE(Find<QAbstractButton>("btn_img_convert")->text(), Tr("批量压缩"));
    }

    // Row buttons: a pending row has no output to show (toast); a row runs on its own; a row
    // is removed; clearing empties the list and shows the drop area again.
    void rowButtonsAndClearing()
    {
        Load({Picture("a.png", 16, 16, "PNG"), Picture("b.png", 16, 16, "PNG"), Picture("c.png", 16, 16, "PNG")});
        OutputIntoFolder();
        part_->OnRowButton(0, CiListDelegate::Button::OpenDir);
        QCOMPARE(SDlgToastOwn::Instance()->Lines().join(QString()), Tr("文件不存在：文件可能被删除/重命名/被移动到其他路径"));
        QCOMPARE(SDlgToastOwn::Instance()->IconSkin(), QStringLiteral("toast_error")); // a warning

        part_->OnRowButton(1, CiListDelegate::Button::Start);
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (part_->Bll().Row((dir_ / "b.png").string())->state != kRowConverting)
                loop.quit();
        });
        watch.start();
        loop.exec();
        QCOMPARE(Cell(1, CiAdapterList::ColStatus), QStringLiteral("100 %"));
        QCOMPARE(Cell(0, CiAdapterList::ColStatus), Tr("待处理"));
        QCOMPARE(part_->Model()->data(part_->Model()->index(1, CiAdapterList::ColActions), CiAdapterList::ActionRole).toInt(),
                 kRowActionRerun);
        QVERIFY(fs::exists(dir_ / "out" / "b.jpg"));
        {
            // No file manager shows the output: a box says so, with its path.
            FakeDesktop desktop(1);
            part_->OnRowButton(1, CiListDelegate::Button::OpenDir);
            QStringList seen;
            AnswerNextDialog(QStringLiteral("btn_ok"), &seen);
            QCOMPARE(seen.mid(0, 2), (QStringList{Tr(kTextNoFileManager), QString::fromStdString((dir_ / "out" / "b.jpg").string())}));
        }

        part_->OnRowButton(0, CiListDelegate::Button::Remove);
        QCOMPARE(part_->Model()->rowCount(), 2);
        QCOMPARE(Cell(0, CiAdapterList::ColName), QStringLiteral("b.png"));

        part_->OnEmpty();
        QCOMPARE(part_->Model()->rowCount(), 0);
        QVERIFY(Find<QWidget>("btnDropfile")->isVisibleTo(part_->host));
        QVERIFY(!Find<QWidget>("winImageRight")->isEnabled());
    }

    // During a batch leaving the module and clearing the list are refused with the tip; once
    // idle, leaving keeps the list and writes the options.
    void leavingDuringBatchIsRefused()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i)
            paths.push_back(Picture("p" + std::to_string(i) + ".png", 600, 600, "PNG"));
        Load(paths);
        OutputIntoFolder();
        DialogAnswerer answer({QStringLiteral("btn_no"), QStringLiteral("btn_outset_close"), QStringLiteral("btn_ok")});
        part_->OnConvert();
        QVERIFY(part_->Converting());
        QVERIFY(!main_->GoHome());
        QCOMPARE(main_->Manager()->CurrentCode(), SPartMoudleImageController::kModuleCode);
        QVERIFY(!answer.seen.isEmpty());
        QVERIFY2(answer.seen.front().texts.contains(Tr("请在转换完成后再执行此操作。")), qPrintable(answer.seen.front().texts.join('|')));
        if (part_->Converting()) {
            part_->OnConvert();
            WaitBatchEnd();
        }
        Options().SetPixelWidth(321);
        QVERIFY(main_->GoHome());
        QCOMPARE(part_->Bll().RowCount(), std::size_t{3});
        CiFileArgCmps reread;
        QVERIFY(reread.OpenFile(CiFileArgCmps::DefaultPath()));
        reread.LoadImageOptions();
        QCOMPARE(reread.Saved().pixelWidth, 321);
    }

    // A dropped folder is walked: its pictures become rows, other files are refused; a drop
    // without file names only shows the tip.
    void dropTakesFolders()
    {
        Picture("tree/a.png", 10, 10, "PNG");
        Picture("tree/sub/b.jpg", 10, 10, "JPEG");
        const std::string text = Garbage("tree/sub/c.txt");
        Seen seen;
        AnswerLoadFailures(&seen);
        const std::vector<std::string> drop{(dir_ / "tree").string()};
        QVERIFY(part_->OnDropFiles(&drop));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(part_->Model()->rowCount(), 2);
        QCOMPARE(seen.rows, (QStringList{Tr(kReasonUnsupported), Numbered(text)}));

        QStringList tip;
        ClickInNextDialog(QStringLiteral("btn_ok"), &tip);
        QVERIFY(!part_->OnDropFiles(nullptr));
        QVERIFY2(tip.contains(Tr("您选择的文件名或文件路径异常，请调整文件名或路径后再试")), qPrintable(tip.join('|')));
        QCOMPARE(part_->Model()->rowCount(), 2);
    }

    // The cancel button of a converting row: a short busy mask, the row pending again with
    // the start button, nothing written.
    void cancellingOneRow()
    {
        const std::string big = Picture("big.png", 1600, 1600, "PNG");
        Load({big});
        OutputIntoFolder();
        part_->OnRowButton(0, CiListDelegate::Button::Start);
        QCOMPARE(part_->Bll().Row(big)->action, kRowActionCancel);
        part_->OnRowButton(0, CiListDelegate::Button::Start); // now the cancel
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(0);
        bool masked = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            masked = masked || main_->BusyCount() > 0;
            if (masked && main_->BusyCount() == 0 && part_->Bll().Row(big)->state != kRowConverting)
                loop.quit();
        });
        watch.start();
        loop.exec();
        QCOMPARE(part_->Bll().Row(big)->state, kRowPending);
        QCOMPARE(part_->Bll().Row(big)->action, kRowActionStart);
        QCOMPARE(Cell(0, CiAdapterList::ColStatus), Tr("待处理"));
        QCOMPARE(FilesIn(dir_ / "out"), 0);
    }

    // An output folder that cannot be made asks first; cancelling the question queues nothing
    // and keeps the folder. A target size of 0 is refused with its tip.
    void startRefusals()
    {
        const std::string picture = Picture("a.png", 16, 16, "PNG");
        Load({picture});
        OutputIntoFolder();
        Garbage("blocker");
        const std::string blocked = (dir_ / "blocker" / "out").string() + "/";
        Options().SetDir(blocked);
        QStringList seen;
        ClickInNextDialog(QStringLiteral("btn_no"), &seen);
        part_->OnConvert();
        QVERIFY2(seen.join('|').contains(Tr(kTextNotWritable)), qPrintable(seen.join('|')));
        QVERIFY(!part_->Converting());
        QCOMPARE(part_->Bll().Row(picture)->state, kRowPending);
        QCOMPARE(Options().Working().dir, blocked);
        QCOMPARE(Find<QAbstractButton>("btn_img_convert")->text(), Tr("批量压缩"));

        Options().SetDir((dir_ / "out").string() + "/");
        Options().SetMode(kModeSize);
        Options().SetFileSize(0);
        seen.clear();
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen);
        part_->OnConvert();
        QVERIFY2(seen.contains(Tr("输出大小不能小于0，请重新输入")), qPrintable(seen.join('|')));
        QVERIFY(!part_->Converting());
        QCOMPARE(part_->Bll().Row(picture)->state, kRowPending);
        Options().SetFileSize(204800);
    }

    // Closing the window during a batch cancels it and waits for its end: then the window
    // closes by itself, without a summary, with the mask gone and the options written.
    void closingDuringBatchWaitsForItsEnd()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i)
            paths.push_back(Picture("p" + std::to_string(i) + ".png", 600, 600, "PNG"));
        Load(paths);
        OutputIntoFolder();
        Options().SetPixelHeight(123);
        DialogAnswerer answer({QStringLiteral("btn_no"), QStringLiteral("btn_outset_close")});
        part_->OnConvert();
        main_->forcedClose = true;
        main_->OnClose();
        QVERIFY(!main_->Destroyed());
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (main_->Destroyed())
                loop.quit();
        });
        watch.start();
        loop.exec();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!part_->Converting());
        QVERIFY(answer.seen.isEmpty());
        QCOMPARE(main_->BusyCount(), 0);
        CiFileArgCmps reread;
        QVERIFY(reread.OpenFile(CiFileArgCmps::DefaultPath()));
        reread.LoadImageOptions();
        QCOMPARE(reread.Saved().pixelHeight, 123);
    }

    // Choices made in the controls are written when the window closes and shown by the next
    // window.
    void settingsSurviveNewWindow()
    {
        Load({Picture("a.png", 8, 8, "PNG")});
        Find<QRadioButton>("radio_cmpsBMP")->click();
        Find<QRadioButton>("radio_cmpsPixel")->click();
        auto* width = Find<QLineEdit>("edit_cmpsPixelWidth");
        width->clear();
        QTest::keyClicks(width, QStringLiteral("640"));
        QVERIFY(part_->OnMainClose());
        cleanup();
        init();
        QVERIFY(Find<QRadioButton>("radio_cmpsBMP")->isChecked());
        QVERIFY(Find<QRadioButton>("radio_cmpsPixel")->isChecked());
        QVERIFY(Find<QWidget>("wnd_cmpsPixel")->isVisibleTo(part_->host));
        QCOMPARE(Find<QLineEdit>("edit_cmpsPixelWidth")->text(), QStringLiteral("640"));
        CiFileArgCmps reread;
        QVERIFY(reread.OpenFile(CiFileArgCmps::DefaultPath()));
        reread.LoadImageOptions();
        QCOMPARE(reread.Saved().formatExt, std::string("bmp"));
        QCOMPARE(reread.Saved().mode, kModePixel);
        QCOMPARE(reread.Saved().pixelWidth, 640);
    }
};

QTEST_MAIN(ImagePartTest)
#include "ImagePartTest.moc"
