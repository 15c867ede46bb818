// The image panel's intake: drops, the add-file and add-folder dialogs, and the output-folder
// dialog.
#include "image/SPartMoudleImageController.h"

#include "ui/UiText.h"
#include "ui/dialogs/SDlgBaseWnd.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "framework/FileList.h"
#include "framework/PdfPanelBase.h"
#include "framework/PdfPanelCommon.h"

#include <QFileDialog>

namespace pictavo {

void SPartMoudleImageController::PostLoad(std::vector<std::string> paths)
{
    // Every intake path posts WM_LOAD_FILES tagged with this module's code, so the files are
    // loaded later on the window thread, not inside the drop or dialog call.
    PostMessage(mainWnd, Message{WM_LOAD_FILES, 0, kModuleCode, std::move(paths), nullptr});
}

bool SPartMoudleImageController::OnDropFiles(const std::vector<std::string>* files)
{
    // The hover highlight is cleared first, even when the drop yields no usable paths.
    OnDragLeave();
    std::vector<std::string> paths;
    if (!DroppedPaths(files, paths))
        return false;
    PostLoad(std::move(paths));
    return true;
}

void SPartMoudleImageController::OnDragEnter()
{
    SetDropHover(host->Find<QWidget>("btnDropfile"), true);
}

void SPartMoudleImageController::OnDragLeave()
{
    SetDropHover(host->Find<QWidget>("btnDropfile"), false);
}

void SPartMoudleImageController::AddFiles()
{
    QStringList filters;
    for (const CiFileFilter& filter : ImageAddFilesFilters(CiFormatCatalog::Instance().BuildReadableExtensionSet())) {
        // Example: a filter named Images with pattern "*.jpg;*.png" becomes "Images (*.jpg
        // *.png)"; the filters are then joined with ";;" as QFileDialog expects.
        QString pattern = FromUtf8(filter.pattern).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        filters << FromUtf8(filter.name) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    const QStringList chosen = QFileDialog::getOpenFileNames(mainWnd, QString(), QString(), filters.join(QStringLiteral(";;")));
    std::vector<std::string> paths;
    for (const QString& path : chosen)
        paths.push_back(ToUtf8(path));
    // Cancelling the dialog gives no paths and posts nothing.
    if (!paths.empty())
        PostLoad(std::move(paths));
}

void SPartMoudleImageController::AddFolder()
{
    const QString chosen = CPdfPanelBase::pickFolder(mainWnd, QString());
    if (chosen.isEmpty())
        return;
    std::vector<std::string> paths;
    CollectPaths(ToUtf8(chosen), paths);
    // The collected paths are posted even when the folder yielded none.
    PostLoad(std::move(paths));
}

void SPartMoudleImageController::BrowseOutputDir()
{
    const QString chosen = CPdfPanelBase::pickFolder(mainWnd, FromUtf8(bll_.Options().Working().dir));
    if (!chosen.isEmpty()) {
        std::string folder = ToUtf8(chosen);
        // A trailing slash is added so the comparison below matches the stored form: "/a/b"
        // becomes "/a/b/".
        if (folder.back() != '/')
            folder += '/';
        if (folder != bll_.Options().Working().dir)
            bll_.Options().SetDir(folder);
        // The output type is set on every confirmed choice, even when the folder is unchanged.
        bll_.Options().SetOutputType(1);
    }
    // The selector is redrawn even when the dialog was cancelled.
    settings_.RedrawOutputSelector();
}

} // namespace pictavo
