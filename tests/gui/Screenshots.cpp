// pictavo_screenshots OUTDIR: draws the main window (each module page and the home page, the
// PDF-to-image list in every row state) and every dialog, and saves them as PNG pictures for
// review. The language follows PICTAVO_LANG. Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "ui/Messages.h"
#include "app/ModuleManager.h"
#include "app/AppStart.h"
#include "ui/SCtrlPart.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgBase.h"
#include "ui/dialogs/SDlgFileComSet.h"
#include "ui/dialogs/SDlgMoDal.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgTipH.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "common/TestPdf.h"
#include "framework/SDlgErrorResult.h"
#include "loading/LoadingScreen.h"
#include "pdf2image/CPDF2ImagePart.h"
#include "pdf2image/SDlgSelectPdfPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

using namespace pictavo;

namespace {

// Output folder taken from argv[1] in main before any picture is saved; every Save writes into it.
QString g_out;

// Writes `name`.png into g_out and prints the path on stdout, or an error on stderr; nothing is
// returned, so a failed write does not stop the run.
void Save(const QPixmap& picture, const QString& name)
{
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The window with `over` centred on it and the dimming mask between them.
QPixmap Compose(QWidget* window, QWidget* over, bool mask = true)
{
    // The mask exists only for the window's grab and is deleted right after, so it shows in this
    // picture but stays off the window for later ones.
    CDlgMask* veil = mask ? new CDlgMask(window) : nullptr;
    if (veil)
        veil->show();
    QPixmap base = window->grab();
    delete veil;
    // With `over` null the picture is the window alone, masked or not.
    if (over) {
        const QPixmap top = over->grab();
        QPainter p(&base);
        // The overlay is grabbed on its own and painted centred, with integer halves: a 1218-wide
        // base and a 400-wide overlay put it at x = (1218 − 400) / 2 = 409.
        p.drawPixmap((base.width() - top.width()) / 2, (base.height() - top.height()) / 2, top);
    }
    return base;
}

// Drops the window's queued messages (a module switch would open a dialog for a module without
// its panel) and delivers the rest, such as layout requests, so that shown widgets take their size.
void Settle(SDlgMain* main)
{
    // Only events of MessageEvent's type posted to the window are dropped; all other posted events
    // are then delivered.
    QCoreApplication::removePostedEvents(main, MessageEvent::EventType());
    QCoreApplication::sendPostedEvents();
}

void ShowModulePage(SDlgMain* main, int code)
{
    // Turns the outer tab to its second page, then picks the module tab whose widget carries
    // `code`; if no widget matches, the module tab stays where it was.
    main->HomeTab()->setCurrentIndex(1);
    for (int i = 0; i < main->ModuleTab()->count(); ++i)
        if (ModuleCodeOf(main->ModuleTab()->widget(i)) == code)
            main->ModuleTab()->setCurrentIndex(i);
    // The same four codes SaveMainPages shows; each code's button, looked up under id code + 1000,
    // is checked only for `code` and unchecked for the rest, and a missing button is skipped.
    for (int c : {1, 4, 9, 10})
        if (auto* b = qobject_cast<QAbstractButton*>(FindById(main, c + 1000))) {
            // Quietly: a toggle would be taken back and turned into a posted module switch.
            const QSignalBlocker quiet(b);
            b->setChecked(c == code);
        }
}

void SaveMainPages(SDlgMain* main)
{
    const std::pair<int, const char*> pages[] = {
        {9, "main_pdf2image"}, {10, "main_image2pdf"}, {4, "main_pdfcompress"}, {1, "main_imagecompress"}};
    for (const auto& [code, name] : pages) {
        // SwitchModule runs only when `code` is not current already; on failure the page is still
        // grabbed, so that picture shows whatever module is current.
        if (main->Manager()->CurrentCode() != code && !main->SwitchModule(code, 0))
            std::fprintf(stderr, "cannot show module %d\n", code);
        QCoreApplication::sendPostedEvents();
        Save(main->grab(), QLatin1String(name));
    }
    main->GoHome();
    QCoreApplication::sendPostedEvents();
    Save(main->grab(), QStringLiteral("main_home"));
    // Leaves module 9 current for the steps after; its result is not checked here.
    main->SwitchModule(9, 0);
    QCoreApplication::sendPostedEvents();
}

void SaveTip(SDlgMain* main, const QString& line, const QString& no, const QString& name)
{
    // The tip lives on the stack, is shown only for the grab and hidden again; the module-failed
    // call passes an empty `no`.
    SDlgTipChina tip(Tr("提示"), line, QString(), QString(), Tr("确定"), no);
    tip.BuildLines();
    tip.show();
    Save(Compose(main, &tip), name);
    tip.hide();
}

void SaveCommonDialogs(SDlgMain* main)
{
    SaveTip(main, Tr("是否关闭客户端?"), Tr("取消"), QStringLiteral("dialog_close_question"));
    SaveTip(main, Tr("初始化模块失败"), QString(), QStringLiteral("dialog_module_failed"));

    SDlgFileComSet settings(main);
    settings.show();
    Save(Compose(main, &settings), QStringLiteral("dialog_general_settings"));
    settings.hide();

    SDlgTipH done(SDlgTipH::kTemplateModuleDone, {Tr("导出成功")}, Tr("前往导出文件夹"), QString(), Tr("导出成功"));
    done.show();
    Save(Compose(main, &done), QStringLiteral("dialog_export_done"));
    done.hide();

    SDlgToastOwn toast;
    toast.Show(Tr("配置成功"));
    // `false`: a toast is composed without the dimming mask.
    Save(Compose(main, &toast, false), QStringLiteral("toast_saved"));
    toast.hide();

    // The busy mask is grabbed straight from the window, then hidden again so later pictures do
    // not carry it.
    main->Send(WM_BUSY_MASK_SHOW);
    Save(main->grab(), QStringLiteral("busy_mask"));
    main->Send(WM_BUSY_MASK_HIDE);
}

void SaveLoadingScreen()
{
    // The server name given here has no server listening, so the screen shows only the two
    // commands applied below: the state text, then 60 as progress.
    loading::LoadingScreen screen(QStringLiteral("/nonexistent"));
    loading::Command state;
    state.kind = loading::Command::State;
    state.text = Tr("加载中...");
    screen.Apply(state);
    loading::Command progress;
    progress.kind = loading::Command::Progress;
    progress.value = 60;
    screen.Apply(progress);
    screen.show();
    Save(screen.grab(), QStringLiteral("loading_screen"));
}

// Lists PDFs written into `dir` and puts each row in another state, as in a running batch:
// waiting (first 3 pages only), converting, succeeded, failed (a custom page list). False when
// a file was not listed.
bool FillPdfList(CPDF2ImagePart* part, const QString& dir)
{
    // Four files, one per row state; their page counts are 12, 5, 1 and 3, so row 0's first-3
    // choice is a real part of its 12 pages.
    const std::pair<const char*, int> files[] = {
        {"产品手册.pdf", 12}, {"Annual report 2024.pdf", 5}, {"invoice-0412.pdf", 1},
        {"Quarterly statements and notes to the accounts, third quarter.pdf", 3}};
    std::vector<std::string> paths;
    for (const auto& [name, pages] : files) {
        paths.push_back(dir.toStdString() + '/' + name);
        pictavo::test::writePdf(paths.back(), pictavo::test::makePdf(pages));
    }
    part->LoadFiles(paths);
    // If any file was refused the rows would not line up with the indexes used below, so nothing
    // is set up and the caller skips the list picture.
    if (part->List().Size() != paths.size())
        return false;

    // Row 0 stays waiting, limited to its first 3 pages.
    CPageSelection firstThree;
    firstThree.Choose(CPageSelection::Choice::First);
    firstThree.firstCount = 3;
    part->List().At(0)->SetPageSelection(firstThree);

    CFileItemBase* converting = part->List().At(1);
    // Status, phase and progress are set directly; no batch runs, the row only looks converting at
    // 40.
    converting->status = kStatusConverting;
    converting->phase = kPhaseQueued;
    converting->progress = 40.0;

    CFileItemBase* done = part->List().At(2);
    done->status = kStatusSucceeded;
    done->phase = kPhaseFinished;
    done->progress = 100.0;
    done->result = kResultSuccess;

    CPDF2ImageFileItem* failed = part->List().At(3);
    CPageSelection someOfThem;
    someOfThem.Choose(CPageSelection::Choice::Custom);
    someOfThem.customText = "1,3";
    // Row 3 fails on a custom choice of pages 1 and 3 of its 3, with error code −1.
    failed->SetPageSelection(someOfThem);
    failed->status = kStatusFailed;
    failed->phase = kPhaseFinished;
    failed->SetError(-1, "PDF解析异常");
    failed->result = kResultFailure;

    // Both refreshes follow the direct edits so the panel and its progress show the states set
    // above.
    part->OnFileListChanged();
    part->UpdateProgress();
    return true;
}

void SavePageSelection(SDlgMain* main, CPDF2ImagePart* part)
{
    const CPDF2ImageFileItem* item = part->List().At(0);
    // Opened on row 0's selection and page count, so the dialog shows the first 3 of 12 pages.
    SDlgSelectPdfPage dialog(item->PageSelection(), item->pageCount);
    dialog.show();
    Save(Compose(main, &dialog), QStringLiteral("dialog_select_pages"));
    dialog.hide();
}

// "…%d…%d…" with the numbers in order.
QString Filled(const char* source, std::initializer_list<int> values)
{
    QString text = Tr(source);
    for (int value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    return text;
}

void SaveFailedDialogs(SDlgMain* main)
{
    // The counts agree with the messages below: 2 + 3 = 5 import failures, and 1 + 2 = 3 export
    // failures beside 2 successes.
    const ReasonMap imported = {
        {"PDF解析异常", {"/home/user/Documents/broken scan.pdf", "/home/user/Documents/draft (old).pdf"}},
        {"不支持该文件格式", {"/home/user/Documents/notes.txt", "/home/user/Documents/photo.heic",
                             "/home/user/Documents/archive.zip"}}};
    const ReasonMap exported = {
        {"PDF解析异常", {"/home/user/Documents/Annual report 2024.pdf"}},
        {"文件不存在：文件可能被删除/重命名/被移动到其他路径",
         {"/home/user/Documents/产品手册.pdf", "/home/user/Downloads/invoice-0412.pdf"}}};
    struct Form {
        int form;
        QString message;
        // A reference to the maps above, which outlive the loop using it.
        const ReasonMap& reasons;
        const char* name;
    };
    // Three forms of the same dialog; the some-failed and all-failed forms share the export
    // reasons.
    const Form forms[] = {
        {SDlgErrorResult::kFormImport, Filled("%d 个文件导入失败，请检查失败原因", {5}), imported, "dialog_failed_import"},
        {SDlgErrorResult::kFormExportSome, Filled("导出完成！成功%d个，失败%d个，失败原因如下", {2, 3}), exported,
         "dialog_failed_some"},
        {SDlgErrorResult::kFormExportNone, Tr("导出失败，失败原因如下"), exported, "dialog_failed_all"},
    };
    for (const Form& f : forms) {
        SDlgErrorResult dialog(f.form, f.message, f.reasons, QString(), Tr("提示"));
        dialog.show();
        Save(Compose(main, &dialog), QLatin1String(f.name));
        dialog.hide();
    }
}

void SavePdf2ImagePictures(SDlgMain* main)
{
    // Null when no panel with that code exists or it is not the PDF-to-image type; then nothing of
    // that module is saved.
    auto* part = dynamic_cast<CPDF2ImagePart*>(main->Manager()->Panel(CPDF2ImagePart::kModuleCode));
    if (!part) {
        std::fprintf(stderr, "no PDF-to-image panel\n");
        return;
    }
    ShowModulePage(main, CPDF2ImagePart::kModuleCode); // main_pdf2image is its empty list
    // The folder and its PDFs are removed when this function returns; the list is cleared before
    // that, at the end.
    QTemporaryDir pdfs;
    // Only when all files were listed are the list and page dialog saved; the failed-files dialogs
    // need no rows and are saved either way.
    if (FillPdfList(part, pdfs.path())) {
        // One row selected, to show the selection across the whole row.
        for (QTreeView* view : main->findChildren<QTreeView*>())
            if (view->isVisible() && view->model() && view->model()->rowCount() > 1)
                view->selectionModel()->select(view->model()->index(1, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Settle delivers layout work so the filled rows and the selection are drawn in the grab.
        Settle(main);
        Save(main->grab(), QStringLiteral("main_pdf2image_list"));
        SavePageSelection(main, part);
    } else {
        std::fprintf(stderr, "the PDFs were not listed\n");
    }
    SaveFailedDialogs(main);
    // Empties the list and refreshes, so the panel is back to its empty state for the dialogs
    // saved after.
    part->List().Clear();
    part->OnFileListChanged();
    part->UpdateProgress();
    Settle(main);
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 and the usage when OUTDIR is missing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    // PICTAVO_DATA_DIR points at a temporary folder that is removed when main returns.
    QTemporaryDir data;
    qputenv("PICTAVO_DATA_DIR", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    InstallTranslator(app);
    ApplyLook(app);

    // The main window without its start-up (no loading screen, no server), with its panels.
    RegisterModuleParts();
    // Created with empty arguments; the posted events it queued are dropped at once, so none of
    // them runs during the pictures.
    SDlgMain* main = SDlgMain::Create({}, nullptr, {});
    QCoreApplication::removePostedEvents(main);
    main->resize(1204 + 14, 688 + 14);
    main->show();
    // A failed switch is reported, but the run goes on.
    if (!main->SwitchModule(CPDF2ImagePart::kModuleCode, 0))
        std::fprintf(stderr, "cannot show the PDF-to-image panel\n");
    // Drops what the switch posted to the window in turn.
    QCoreApplication::removePostedEvents(main);

    // Order matters: the module pages are taken with empty lists, the list pictures next, and the
    // common dialogs after the list is cleared again; the loading screen needs no window.
    SaveMainPages(main);
    SavePdf2ImagePictures(main);
    SaveCommonDialogs(main);
    SaveLoadingScreen();

    SDlgMain::Destroy();
    return 0;
}
