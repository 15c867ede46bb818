// pictavo_screenshots OUTDIR: draws the main window (each module page and the home page) and
// every dialog, and saves them as PNG pictures for review. The language follows PICTAVO_LANG.
// Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "app/SCtrlPart.h"
#include "app/SDlgMain.h"
#include "app/UiText.h"
#include "app/dialogs/SDlgBase.h"
#include "app/dialogs/SDlgFileComSet.h"
#include "app/dialogs/SDlgMoDal.h"
#include "app/dialogs/SDlgTipChina.h"
#include "app/dialogs/SDlgTipH.h"
#include "app/dialogs/SDlgToastOwn.h"
#include "app/dialogs/ToolTipManager.h"
#include "loading/LoadingScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace pictavo;

namespace {

QString g_out;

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
    CDlgMask* veil = mask ? new CDlgMask(window) : nullptr;
    if (veil)
        veil->show();
    QPixmap base = window->grab();
    delete veil;
    if (over) {
        const QPixmap top = over->grab();
        QPainter p(&base);
        p.drawPixmap((base.width() - top.width()) / 2, (base.height() - top.height()) / 2, top);
    }
    return base;
}

void ShowModulePage(SDlgMain* main, int code)
{
    main->HomeTab()->setCurrentIndex(1);
    for (int i = 0; i < main->ModuleTab()->count(); ++i)
        if (ModuleCodeOf(main->ModuleTab()->widget(i)) == code)
            main->ModuleTab()->setCurrentIndex(i);
    for (int c : {1, 4, 9, 10})
        if (auto* b = qobject_cast<QAbstractButton*>(FindById(main, c + 1000)))
            b->setChecked(c == code);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    QTemporaryDir data;
    qputenv("PICTAVO_DATA_DIR", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PICTAVO_VERSION));
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    InstallTranslator(app);
    CToolTipManager::Install(app);
    for (const char* family : {"Noto Sans CJK SC", "Noto Sans SC"})
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            QFont font{QString::fromLatin1(family)};
            font.setPixelSize(13);
            QApplication::setFont(font);
            break;
        }
    QFile sheet(QStringLiteral(":/styles/default.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));

    // The main window without its start-up: no loading screen, no server, no module switch.
    SDlgMain* main = SDlgMain::Create({}, nullptr, {});
    QCoreApplication::removePostedEvents(main);
    main->resize(1204 + 14, 688 + 14);
    main->show();
    const std::pair<int, const char*> pages[] = {
        {9, "main_pdf2image"}, {10, "main_image2pdf"}, {4, "main_pdfcompress"}, {1, "main_imagecompress"}};
    for (const auto& [code, name] : pages) {
        ShowModulePage(main, code);
        Save(main->grab(), QLatin1String(name));
    }
    main->HomeTab()->setCurrentIndex(0);
    Save(main->grab(), QStringLiteral("main_home"));
    ShowModulePage(main, 9);

    SDlgTipChina close(Tr("提示"), Tr("是否关闭客户端?"), QString(), QString(), Tr("确定"), Tr("取消"));
    close.BuildLines();
    close.show();
    Save(Compose(main, &close), QStringLiteral("dialog_close_question"));
    close.hide();

    SDlgTipChina failed(Tr("提示"), Tr("初始化模块失败"), QString(), QString(), Tr("确定"), QString());
    failed.BuildLines();
    failed.show();
    Save(Compose(main, &failed), QStringLiteral("dialog_module_failed"));
    failed.hide();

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
    Save(Compose(main, &toast, false), QStringLiteral("toast_saved"));
    toast.hide();

    main->Send(WM_BUSY_MASK_SHOW);
    Save(main->grab(), QStringLiteral("busy_mask"));
    main->Send(WM_BUSY_MASK_HIDE);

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

    SDlgMain::Destroy();
    return 0;
}
