// Every text of the window and its dialogs fits its control at the default size, in the
// language the test runs in: labels, buttons, choices, combo entries and list headers, measured
// with the font and style sheet of the program.
#include "PanelTestUtil.h"

#include "app/AppStart.h"
#include "ui/dialogs/SDlgFileComSet.h"
#include "ui/dialogs/SDlgTipH.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "common/TestPdf.h"
#include "framework/BatchResults.h"
#include "framework/MissionController.h"
#include "pdf2image/CPDF2ImageFileItem.h"
#include "pdf2image/SDlgSelectPdfPage.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyleOptionComboBox>
#include <QTreeView>

using namespace pictavo;
using namespace pictavo::test;

namespace {

// Labels a finding with the widget's object name and the quoted text, as in btnOk "OK".
QString Where(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(w->objectName(), text);
}

// The texts below `root` that do not fit their control, each with the room it needs and has.
QStringList Clipped(QWidget* root)
{
    // Each finding reads as a text label, then the size it needs and the size it has, in pixels.
    QStringList found;
    const auto say = [&](const QWidget* w, const QString& text, QSize need, QSize has) {
        found << QStringLiteral("%1 needs %2x%3, has %4x%5")
                     .arg(Where(w, text)).arg(need.width()).arg(need.height()).arg(has.width()).arg(has.height());
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets hidden relative to root are skipped, as are those whose elided property is true.
        if (!w->isVisibleTo(root) || w->property("elided").toBool())
            continue;
        // For word-wrapped labels only the height is checked, against heightForWidth at the
        // label's current width. Other labels are checked against their full size hint.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QSize has = label->contentsRect().size();
            const QSize need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                                 : label->sizeHint();
            // The need is compared with the whole label size, while the size reported as "has" is
            // the contents rectangle.
            if (need.width() > label->width() || need.height() > label->height())
                say(label, label->text(), need, has);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            const QSize need = button->sizeHint();
            if (need.width() > button->width() || need.height() > button->height())
                say(button, button->text(), need, button->size());
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            // For a combo box, every entry, not just the current one, is measured against the edit
            // field rectangle that the style gives. Only the width is checked.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i) {
                const int need = box->fontMetrics().horizontalAdvance(box->itemText(i));
                if (need > field.width())
                    say(box, box->itemText(i), QSize(need, 0), field.size());
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Hidden header sections are skipped. A finding is reported on the header's parent
            // view, with the section's model header text.
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const int need = header->sectionSizeHint(i);
                const QString text = header->model()->headerData(i, header->orientation()).toString();
                if (need > header->sectionSize(i))
                    say(header->parentWidget(), text, QSize(need, 0), QSize(header->sectionSize(i), header->height()));
            }
        }
    }
    return found;
}

// Posted events are delivered four rounds in a row, so that events posted while others are being
// handled, such as layout requests, also run. Timers are not processed.
void Settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    // Created in initTestCase and torn down with SDlgMain::Destroy in cleanupTestCase.
    SDlgMain* main_ = nullptr;
    // Holds the generated input files, which go away with the temporary folder.
    QTemporaryDir files_;

    // Writes the output of makePdf(2) into the temporary folder and returns the path as a
    // std::string.
    std::string Pdf(const std::string& name)
    {
        const std::string path = files_.filePath(QString::fromStdString(name)).toStdString();
        writePdf(path, makePdf(2));
        return path;
    }

    std::string Png(const std::string& name)
    {
        const std::string path = files_.filePath(QString::fromStdString(name)).toStdString();
        // A small 40 by 30 solid image, saved as PNG.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(path), "PNG");
        return path;
    }

    // Checks a dialog once it has taken its size.
    static void CheckShown(QWidget* dialog)
    {
        // The dialog is shown and events settled first, so that its layouts have assigned the
        // sizes being measured.
        dialog->show();
        Settle();
        const QStringList clipped = Clipped(dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(dialog->objectName() + QStringLiteral(": ") + clipped.join(QStringLiteral(" | "))));
        dialog->hide();
    }

private slots:
    void initTestCase()
    {
        // The translator install is expected to succeed exactly when PICTAVO_LANG does not name a
        // Chinese locale.
        QCOMPARE(InstallTranslator(*qApp), !IsChineseLocale(qEnvironmentVariable("PICTAVO_LANG")));
        ApplyLook(*qApp);
        RegisterModuleParts();
        SDlgToastOwn::SetInstance(new SDlgToastOwn);
        // The hand-off socket lives in the test's private folders.
        main_ = SDlgMain::Create({}, nullptr, folders_.Path(QStringLiteral("run/handoff.sock")).toStdString());
        CFileIntake::Install(main_);
        main_->show();
        Settle();
        // The window must open at its minimum size, which is the size all the measuring below
        // assumes.
        QCOMPARE(main_->size(), main_->minimumSize()); // the default size
    }

    void cleanupTestCase() { SDlgMain::Destroy(); }

    // Each module page with files listed (the list and its header show then), and the home page.
    void modulePages()
    {
        // Module codes paired with the files each one accepts, which are PDFs for 9 and 4 and PNGs
        // for 10 and 1.
        const struct {
            int code;
            std::vector<std::string> files;
        } modules[] = {
            {9, {Pdf("a.pdf")}}, {10, {Png("b.png")}}, {4, {Pdf("c.pdf")}}, {1, {Png("d.png")}},
        };
        QStringList clipped;
        for (const auto& m : modules) {
            // A switch happens only when the module changes. The queued click answers the question
            // that leaving a module with listed files brings up.
            if (main_->Manager()->CurrentCode() != m.code) {
                ClickInNextDialog(QStringLiteral("btn_ok")); // leaving a listed module asks
                QVERIFY(main_->SwitchModule(m.code, 0));
            }
            // Loading files makes the list and its header appear, so their texts are measured too.
            main_->loadFilesHandler(m.files, m.code);
            Settle();
            IModulePart* part = main_->Manager()->Panel(m.code);
            QVERIFY(part);
            for (const QString& text : Clipped(part->host))
                clipped << QStringLiteral("module %1: %2").arg(m.code).arg(text);
            // Each compression model is chosen in turn, ending on 0, and the page is measured
            // after each choice.
            if (m.code == 4) // the ratio's box shows instead of the level's
                for (int model : {1, 0}) {
                    Choose(part->host->findChild<QComboBox*>(QStringLiteral("cbxPDFCompressModel")), model);
                    Settle();
                    for (const QString& text : Clipped(part->host))
                        clipped << QStringLiteral("model %1: %2").arg(model).arg(text);
                }
            // The option is clicked twice, so the page is measured with the long picture both
            // switched on and back off.
            if (m.code == 9) // the long picture's own choices
                for (int pass = 0; pass < 2; ++pass) {
                    part->host->findChild<QAbstractButton*>(QStringLiteral("checkOutputLongPicture"))->click();
                    Settle();
                    for (const QString& text : Clipped(part->host))
                        clipped << QStringLiteral("long picture: ") + text;
                }
            // Each radio button shows different value controls, so the page is measured after each
            // one is selected.
            if (m.code == 1) // every compression mode shows its own values
                for (const char* mode : {"radio_cmpsRatio", "radio_cmpsPixel", "radio_cmpsSize", "radio_cmpsValFast"}) {
                    part->host->findChild<QAbstractButton*>(QLatin1String(mode))->click();
                    Settle();
                    for (const QString& text : Clipped(part->host))
                        clipped << QLatin1String(mode) + QStringLiteral(": ") + text;
                }
        }
        // The last module in the table is 1, which leaves home without a question, so no click is
        // queued here.
        QVERIFY(main_->GoHome()); // the picture module keeps its list without asking
        Settle();
        // The main window itself is checked last, covering the home page and the window's bars.
        clipped << Clipped(main_); // the home page and the window's bars
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("\n"))));
    }

    // Leaving a module with files asks in the two lines of its question, each shown whole.
    void switchQuestion()
    {
        // Going home first makes the switch to module 9 below come from the home page, not from a
        // listed module.
        QVERIFY(main_->GoHome()); // modulePages left the picture module, which does not ask
        const int from = 9;
        QVERIFY(main_->SwitchModule(from, 0));
        main_->loadFilesHandler({Pdf("e.pdf")}, from);
        Settle();
        QStringList lines;
        QStringList clipped;
        // The handler records the question's lines and any clipped texts, then answers no.
        OnNextDialog([&](SDlgBase* dialog) {
            lines = static_cast<SDlgTipChina*>(dialog)->Lines();
            clipped = Clipped(dialog);
            dialog->findChild<QAbstractButton*>(QStringLiteral("btn_no"))->click();
        });
        // Because the answer is no, the switch must report failure.
        QVERIFY(!main_->SwitchModule(1, 0));
        // The second line is built from three translated pieces, so each piece needs its own entry
        // in the table.
        QCOMPARE(lines, (QStringList{Tr("切换将清空当前列表文件"), Tr("是否确认切换至") + Tr("图片压缩") + Tr("？")}));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(" | "))));
    }

    // The tips the program shows, at their default size.
    void tips()
    {
        // Each entry is the longest set of lines a tip can show. Concrete paths stand in for the
        // folder names the program inserts.
        const QStringList longest[] = {
            {Tr("正在执行转换操作中！"), Tr("请在转换完成后再执行此操作。")},
            {Tr(kTextLowSpaceLine1) + Tr(kTextLowSpaceLine2)},
            {Tr(kTextNotWritable), QStringLiteral("/home/someone/Documents/Korvane")},
            {Tr(kTextRowStillStopping)},
            {Tr(kTextNoFileManager), QStringLiteral("/home/someone/Pictures/holiday/out/")},
            {Tr(kTextNoHelpViewer), QString::fromStdString(HelpPagePath(HelpPage::FailedFiles))},
            {Tr("是否从列表中移除所有文件？")},
            {Tr("检测到程序不完整，请重新下载安装！")},
            {Tr(kTextNoRuntimeFolder), QStringLiteral("/run/user/1000/Pictavo")},
        };
        for (const QStringList& lines : longest) {
            // A fresh tip is made for each entry. Lines are added first, and BuildLines turns them
            // into controls before measuring.
            SDlgTipChina tip(Tr("提示"), Tr("确定"), Tr("取消"));
            for (const QString& line : lines)
                tip.AddLine(line);
            tip.BuildLines();
            CheckShown(&tip);
        }
    }

    void dialogs()
    {
        SDlgFileComSet settings(main_);
        CheckShown(&settings);
        SDlgTipH done(SDlgTipH::kTemplateModuleDone, {Tr("导出成功")}, Tr("前往导出文件夹"), QString(), Tr("导出成功"));
        CheckShown(&done);
        const ReasonMap reasons{{"PDF解析异常", {"/home/someone/broken.pdf"}}, {"不支持该文件格式", {"/home/someone/a.txt"}}};
        // The failed-files dialog is measured in each of its three forms, with the same two
        // reasons.
        for (int form : {SDlgErrorResult::kFormImport, SDlgErrorResult::kFormExportSome, SDlgErrorResult::kFormExportNone}) {
            // The %d placeholders are filled with 12, 3 and 1 in order.
            SDlgErrorResult failed(form, Filled("导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下", {12, 3, 1}), reasons,
                                   QString(), Tr("提示"));
            CheckShown(&failed);
        }
        CPageSelection selection;
        // The page-selection dialog is built for a document of 12 pages.
        SDlgSelectPdfPage pages(selection, 12);
        CheckShown(&pages);
        SDlgToastOwn toast;
        // The toast is measured with the error style that is named in its second argument.
        toast.Show(Tr(kTextOutputMissing), QStringLiteral("toast_error"));
        CheckShown(&toast);
    }
};

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
