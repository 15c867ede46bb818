// The image-to-PDF panel in the main window, on pictures the test draws: loading with
// refusals through the hand-over road, moving rows, one merged PDF in the moved order, one PDF
// per picture, a bad picture failing the whole merge, and the switches kept across a restart.
// The real script runs under /usr/bin/python3.
#include "PanelTestUtil.h"

#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"
#include "image2pdf/CImage2PDFOutParam.h"
#include "image2pdf/CImage2PDFPart.h"
#include "pdf2image/CPDF2ImagePart.h"

#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTreeView>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace pictavo;
using namespace pictavo::test;
namespace fs = std::filesystem;
using Action = CTaskListDelegate::Action;

namespace {

// A picture of `size` with a pattern, at 72 dpi, in the format its extension names.
std::string Draw(const fs::path& path, QSize size)
{
    fs::create_directories(path.parent_path());
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5 % 256, y * 7 % 256, (x * y) % 256));
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    if (!image.save(QString::fromStdString(path.string())))
        qFatal("cannot write %s", path.c_str());
    return path.string();
}

// Width/height of every page of a PDF, in order.
std::vector<double> PageRatios(const std::string& pdf)
{
    std::vector<double> ratios;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
    if (!doc)
        return ratios;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const poppler::rectf box = page->page_rect();
        ratios.push_back(box.width() / box.height());
    }
    return ratios;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList Qs(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << Q(text);
    return list;
}

} // namespace

class Image2PDFPartTest : public QObject {
    Q_OBJECT

    PanelHarness<CImage2PDFPart> h_;
    // The harness's window, panel and folder of the case, through every restart.
    SDlgMain*& main_ = h_.main;
    CImage2PDFPart*& part_ = h_.part;
    fs::path& dir_ = h_.dir;

    // Three pictures of different shapes, listed in this order.
    std::vector<std::string> LoadThree()
    {
        const std::vector<std::string> paths{Draw(dir_ / "wide.png", {60, 20}), Draw(dir_ / "tall.jpg", {30, 50}),
                                             Draw(dir_ / "plain.bmp", {40, 30})};
        h_.Load(paths);
        return paths;
    }

    QStringList ListedPaths()
    {
        QStringList paths;
        for (CImage2PDFFileItem* item : part_->List().Items())
            paths << Q(item->sourcePath);
        return paths;
    }

    // Starts the batch into dir_/out and runs the event loop until the summary is answered.
    Seen RunBatch(const QString& button)
    {
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputdir = (dir_ / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        return h_.RunBatch(button);
    }

    void SetSwitch(const char* name, bool on)
    {
        auto* check = part_->host->Find<QCheckBox>(name);
        QVERIFY(check);
        if (check->isChecked() != on)
            check->click();
    }

    // Clicks a row button through the list's delegate, as the mouse would; true when the
    // delegate passed the click on.
    bool ClickButton(int row, int column, Action action)
    {
        auto* view = part_->host->Find<QTreeView>("divListView");
        const QModelIndex index = part_->Model()->index(row, column);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 118, 44);
        const QPointF at = CTaskListDelegate::ButtonRect(action, option.rect).center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        auto* delegate = qobject_cast<CTaskListDelegate*>(view->itemDelegate());
        QSignalSpy clicked(delegate, &CTaskListDelegate::actionClicked);
        delegate->editorEvent(&release, part_->Model(), option, index);
        return !clicked.isEmpty();
    }

private slots:
    void initTestCase()
    {
        // Chinese needs no translator; any other language must find its table.
        QCOMPARE(InstallTranslator(*qApp), !IsChineseLocale(qEnvironmentVariable("PICTAVO_LANG")));
        // The window opens on PDF to image, as the program does.
        RegisterPDF2ImagePart();
        RegisterImage2PDFPart();
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
    }

    void init()
    {
        h_.Open();
        QVERIFY(part_);
        part_->Controller().SetScriptLocations({"/usr/bin/python3", PICTAVO_SOURCE_DIR "/src/image2pdf/pys"});
    }

    void cleanup() { h_.Close(); }

    // Handed over from the home page: the pictures are listed with their resolution, an
    // undecodable picture and another type are refused, and the module becomes current.
    void handOverListsPictures()
    {
        QVERIFY(main_->GoHome());
        const std::vector<std::string> good = LoadThree();
        QCOMPARE(part_->List().Size(), std::size_t{3});
        part_->List().Clear();
        std::ofstream(dir_ / "broken.png") << "not a picture";
        std::ofstream(dir_ / "notes.txt") << "x";
        Seen seen;
        AnswerLoadFailures(&seen);
        h_.Load({good[0], good[1], good[2], (dir_ / "broken.png").string(), (dir_ / "notes.txt").string()});
        QCOMPARE(main_->Manager()->CurrentCode(), CImage2PDFPart::kModuleCode);
        QCOMPARE(seen.form, SDlgErrorResult::kFormImport);
        for (const QString& text : {Tr("图片解析异常"), QStringLiteral("1. ") + Q((dir_ / "broken.png").string()),
                                    Tr("不支持该文件格式"), QStringLiteral("1. ") + Q((dir_ / "notes.txt").string())})
            QVERIFY2(seen.rows.contains(text), qPrintable(seen.rows.join('|')));
        QCOMPARE(ListedPaths(), Qs(good));
        CTaskListModel* model = part_->Model();
        const QString sizes[] = {QStringLiteral("60*20"), QStringLiteral("30*50"), QStringLiteral("40*30")};
        for (int row = 0; row < 3; ++row)
            QCOMPARE(model->data(model->index(row, CTaskListModel::ColPages), Qt::DisplayRole).toString(), sizes[row]);
        QCOMPARE(model->headerData(CTaskListModel::ColPages, Qt::Horizontal, Qt::DisplayRole).toString(), Tr("分辨率"));
        QCOMPARE(model->headerData(CTaskListModel::ColPageSelection, Qt::Horizontal, Qt::DisplayRole).toString(),
                 Tr("排序"));
        QCOMPARE(model->data(model->index(0, CTaskListModel::ColPageSelection), Qt::AccessibleTextRole).toString(),
                 Tr("上移") + QLatin1Char(' ') + Tr("下移"));
        QVERIFY(part_->host->Find<QWidget>("winParamRight")->isEnabled());
    }

    // Rows move one place at a time; the ends and a converting row refuse, also through the
    // list's buttons, which are drawn disabled then.
    void movingRows()
    {
        const std::vector<std::string> p = LoadThree();
        const struct {
            int row;
            int step;
            bool moved;
            std::vector<std::string> order;
        } cases[] = {
            {0, -1, false, {p[0], p[1], p[2]}}, {2, +1, false, {p[0], p[1], p[2]}},
            {2, -1, true, {p[0], p[2], p[1]}},  {0, +1, true, {p[2], p[0], p[1]}},
            {2, -1, true, {p[2], p[1], p[0]}},  {7, -1, false, {p[2], p[1], p[0]}},
        };
        for (const auto& c : cases) {
            QCOMPARE(part_->MoveRow(c.row, c.step), c.moved);
            QCOMPARE(ListedPaths(), Qs(c.order));
        }
        CTaskListModel* model = part_->Model();
        const auto enabled = [&](int row, CTaskListModel::Role role) {
            return model->data(model->index(row, CTaskListModel::ColPageSelection), role).toBool();
        };
        QVERIFY(!enabled(0, CTaskListModel::MoveUpEnabledRole) && enabled(0, CTaskListModel::MoveDownEnabledRole));
        QVERIFY(enabled(2, CTaskListModel::MoveUpEnabledRole) && !enabled(2, CTaskListModel::MoveDownEnabledRole));

        part_->List().At(1)->status = kStatusConverting;
        QVERIFY(!enabled(1, CTaskListModel::MoveUpEnabledRole) && !enabled(1, CTaskListModel::MoveDownEnabledRole));
        QVERIFY(!part_->MoveRow(1, -1) && !part_->MoveRow(1, +1));
        QVERIFY(!ClickButton(1, CTaskListModel::ColPageSelection, Action::MoveUp));
        QVERIFY(!ClickButton(0, CTaskListModel::ColPageSelection, Action::MoveUp));
        QCOMPARE(ListedPaths(), Qs({p[2], p[1], p[0]}));
        part_->List().At(1)->status = kStatusWaiting;
        QVERIFY(ClickButton(0, CTaskListModel::ColPageSelection, Action::MoveDown));
        QCOMPARE(ListedPaths(), Qs({p[1], p[2], p[0]}));
    }

    // One PDF for the list: the rows' start buttons refuse, all rows end with the same output
    // named after the first listed picture, and the pages follow the moved order.
    void singlePdfFollowsListOrder()
    {
        const std::vector<std::string> p = LoadThree();
        QVERIFY(part_->MoveRow(2, -1));
        QVERIFY(part_->MoveRow(1, -1)); // plain, wide, tall
        SetSwitch("checkOutputSinglePDF", true);
        QCOMPARE(part_->Controller().Settings().isoutputsinglepdf, 1);
        const QModelIndex actions = part_->Model()->index(0, CTaskListModel::ColActions);
        QVERIFY(!part_->Model()->data(actions, CTaskListModel::StartEnabledRole).toBool());
        QVERIFY(!ClickButton(0, CTaskListModel::ColActions, Action::Start));
        part_->OnRowAction(0, Action::Start);
        QCOMPARE(part_->List().At(0)->ReadState().phase, kPhaseIdle);

        const Seen seen = RunBatch(QStringLiteral("btn_no"));
        QVERIFY2(seen.lines.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        const std::string expected = (dir_ / "out" / "plain_合并.pdf").string();
        for (CImage2PDFFileItem* item : part_->List().Items()) {
            QCOMPARE(item->ReadState().status, kStatusSucceeded);
            QCOMPARE(item->OutputPath(), expected);
        }
        const std::vector<double> ratios = PageRatios(expected);
        const double wanted[] = {40.0 / 30, 60.0 / 20, 30.0 / 50};
        QCOMPARE(ratios.size(), std::size_t{3});
        for (std::size_t i = 0; i < 3; ++i)
            QVERIFY2(std::abs(ratios[i] - wanted[i]) < 0.02, qPrintable(QString::number(ratios[i])));
        SetSwitch("checkOutputSinglePDF", false);
        QVERIFY(part_->Model()->data(actions, CTaskListModel::StartEnabledRole).toBool());
    }

    // A picture spoiled after it was listed fails the merge: every row fails, nothing is left.
    void singlePdfFailsTogether()
    {
        const std::vector<std::string> p = LoadThree();
        SetSwitch("checkOutputSinglePDF", true);
        std::ofstream(p[1], std::ios::trunc) << "spoiled";
        const Seen seen = RunBatch(QStringLiteral("btn_outset_close"));
        QCOMPARE(seen.form, SDlgErrorResult::kFormExportNone);
        for (CImage2PDFFileItem* item : part_->List().Items()) {
            QCOMPARE(item->ReadState().status, kStatusFailed);
            QCOMPARE(item->errorCode.load(), -1);
            QVERIFY(item->OutputPath().empty());
        }
        QVERIFY(!fs::exists(dir_ / "out") || fs::is_empty(dir_ / "out"));
        SetSwitch("checkOutputSinglePDF", false);
    }

    // One PDF of the whole list: it does not start while a row is still held by an earlier
    // mission, and says so; once started it holds every row until its end, also against a
    // removal confirmed after it began.
    void singlePdfHoldsEveryRow()
    {
        const std::vector<std::string> p = LoadThree();
        part_->Controller().Settings().outputType = 1;
        part_->Controller().Settings().outputdir = (dir_ / "out").string() + "/";
        GlobalSetting::Instance().doneCreatDir = false;
        const auto waitSummary = [&] {
            Seen seen;
            QEventLoop loop;
            AnswerSummary(QStringLiteral("btn_no"), &seen, &loop);
            loop.exec();
            return seen;
        };

        SetSwitch("checkOutputSinglePDF", false);
        part_->OnRowAction(0, Action::Start); // the script needs far longer than the next lines
        QVERIFY(part_->List().At(0)->InUse());
        SetSwitch("checkOutputSinglePDF", true);
        QStringList busy;
        ClickInNextDialog(QStringLiteral("btn_ok"), &busy);
        part_->OnConvert();
        QVERIFY(!part_->Converting());
        QVERIFY2(busy.contains(Tr("正在执行转换操作中！")), qPrintable(busy.join('|')));
        waitSummary(); // of the row's own run

        busy.clear();
        // Answers the first tip other than the question (the modal stack is back to one then).
        QTimer answerBusy;
        answerBusy.setInterval(0);
        SDlgBase* question = nullptr;
        QObject::connect(&answerBusy, &QTimer::timeout, [&] {
            SDlgBase* tip = NewestDialog();
            if (!tip || tip == question)
                return;
            answerBusy.stop();
            if (auto* lines = dynamic_cast<SDlgTipChina*>(tip))
                busy << lines->Lines();
            tip->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
        });
        OnNextDialog([&](SDlgBase* asked) {
            question = asked;
            part_->OnConvert(); // the merge starts while the question is open
            answerBusy.start();
            asked->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
        });
        part_->OnRowAction(2, Action::Remove);
        QVERIFY(part_->Converting());
        QVERIFY2(busy.contains(Tr("正在执行转换操作中！")), qPrintable(busy.join('|')));
        QCOMPARE(part_->List().Remove(1), CFileList::RemoveResult::InUse);
        QCOMPARE(ListedPaths(), Qs(p));
        const Seen seen = waitSummary();
        QVERIFY2(seen.lines.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        // The hold ends with the run.
        QCOMPARE(part_->List().Remove(2), CFileList::RemoveResult::Removed);
        SetSwitch("checkOutputSinglePDF", false);
    }

    // One PDF per picture, each named after its picture, one page each.
    void onePdfPerPicture()
    {
        const std::vector<std::string> p = LoadThree();
        SetSwitch("checkOutputSinglePDF", false);
        const Seen seen = RunBatch(QStringLiteral("btn_no"));
        QVERIFY2(seen.lines.contains(Tr("导出成功")), qPrintable(seen.texts.join('|')));
        const char* const names[] = {"wide.pdf", "tall.pdf", "plain.pdf"};
        for (int row = 0; row < 3; ++row) {
            CImage2PDFFileItem* item = part_->List().At(static_cast<std::size_t>(row));
            QCOMPARE(item->ReadState().status, kStatusSucceeded);
            QCOMPARE(item->OutputPath(), (dir_ / "out" / names[row]).string());
            QCOMPARE(PageRatios(item->OutputPath()).size(), std::size_t{1});
        }
    }

    // The switches store at once, carry their help tips, are saved on leaving and come back
    // after a restart of the window.
    void switchesSurviveRestart()
    {
        const struct {
            const char* check;
            const char* help;
            const char* tip;
            int CImage2PDFOutParam::*setting;
        } switches[] = {
            {"checkCompressImage", "btnHelpCompressImage", "压缩图片后再生成PDF，文件更小",
             &CImage2PDFOutParam::iscompressimage},
            {"checkUniformWidth", "btnHelpUniformWidth", "所有页面使用相同的宽度", &CImage2PDFOutParam::isuniformwidth},
            {"checkOutputSinglePDF", "btnHelpSinglePDF", "按列表顺序把所有图片合并成一个PDF文件",
             &CImage2PDFOutParam::isoutputsinglepdf},
        };
        for (bool on : {true, false}) {
            h_.Load({Draw(dir_ / "one.png", {20, 10})}); // the settings column takes clicks with a list
            for (const auto& s : switches) {
                QCOMPARE(part_->host->Find<QAbstractButton>(s.help)->toolTip(), Tr(s.tip));
                SetSwitch(s.check, on);
                QCOMPARE(part_->Controller().Settings().*s.setting, on ? 1 : 0);
            }
            ClickInNextDialog(QStringLiteral("btn_ok")); // leaving empties the list
            QVERIFY(main_->GoHome());
            CImage2PDFOutParam reread;
            for (const auto& s : switches)
                QCOMPARE(reread.*s.setting, on ? 1 : 0);
            QVERIFY(part_->OnMainClose());
            h_.Close();
            init();
            for (const auto& s : switches)
                QCOMPARE(part_->host->Find<QCheckBox>(s.check)->isChecked(), on);
        }
    }

    // The add-file dialog offers every picture type together first.
    void addFilesFilter()
    {
        const QString first = Image2PDFFilesFilter().section(QStringLiteral(";;"), 0, 0);
        QVERIFY2(first.endsWith(QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)")), qPrintable(first));
    }
};

QTEST_MAIN(Image2PDFPartTest)
#include "Image2PDFPartTest.moc"
