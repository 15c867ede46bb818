/*
 * Wraps the file-manager requests with a fallback. Each request gets an outcome callback that runs
 * only when the request was not shown, and then queues a modal tip box with the path onto the
 * application object's thread.
 */
#include "app/DesktopOpen.h"

#include "app/UiText.h"
#include "app/dialogs/SDlgTipChina.h"

#include <QCoreApplication>

#include <functional>

namespace pictavo {
namespace {

void SayInBox(const char* text, const std::string& path)
{
    SDlgTipChina tip(Tr("提示"), Tr(text), FromUtf8(path), QString(), Tr("确定"), QString());
    tip.DoModal();
}

// An outcome that, when nothing showed the request, shows the box on the window's thread.
LaunchOutcome SayWhenNotShown(const char* text, const std::string& path)
{
    return [text, path](bool shown) {
        if (shown)
            return;
        // Without an application object nothing is shown. The captured text pointer must outlive
        // the queued call, which the string constant used here does.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [text, path] { SayInBox(text, path); }, Qt::QueuedConnection);
    };
}

} // namespace

void RevealOrSay(const std::string& path)
{
    RevealInExplorer(path, SayWhenNotShown(kTextNoFileManager, path));
}

OpenFolderResult OpenFolderOrSay(const std::string& folder)
{
    return OpenFolder(folder, SayWhenNotShown(kTextNoFileManager, folder));
}

} // namespace pictavo
