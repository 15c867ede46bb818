/*
 * Wraps the desktop launchers with a message box for when nothing showed the request, and locates
 * the bundled help pages. Launch outcomes can arrive on a launcher thread, so each box is queued
 * onto the thread of the application or event loop instead of being shown on that thread.
 */
#include "ui/DesktopOpen.h"

#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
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
    // Only the text pointer is captured, so text must outlive the launch; path is captured by
    // value.
    return [text, path](bool shown) {
        if (shown)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [text, path] { SayInBox(text, path); }, Qt::QueuedConnection);
    };
}

} // namespace

const char* HelpPageName(HelpPage page)
{
    switch (page) {
    case HelpPage::ImageModes: return "image.html";
    case HelpPage::FailedFiles: return "failures.html";
    case HelpPage::Start: break;
    }
    // Start, and any value the switch does not name, opens the index page.
    return "index.html";
}

std::string HelpPagePath(HelpPage page)
{
    // The window speaks English when the table translates its texts.
    const bool chinese = Tr(kTextHelp) == QString::fromUtf8(kTextHelp);
    // Example: applicationDirPath /opt/p, ImageModes and no translation give
    // /opt/p/help/zh/image.html.
    const std::filesystem::path folder(ToUtf8(QCoreApplication::applicationDirPath()));
    return (folder / "help" / (chinese ? "zh" : "en") / HelpPageName(page)).string();
}

void OpenHelpPage(HelpPage page, bool wait)
{
    const std::string path = HelpPagePath(page);
    if (!wait) {
        OpenWithDesktop(path, SayWhenNotShown(kTextNoHelpViewer, path));
        return;
    }
    // The queued call below runs only once exec has started, so quit cannot come before exec, even
    // when the outcome is told before OpenWithDesktop returns.
    QEventLoop loop;
    OpenWithDesktop(path, [&loop, path](bool shown) {
        QMetaObject::invokeMethod(&loop, [&loop, shown, path] {
            if (!shown)
                SayInBox(kTextNoHelpViewer, path);
            loop.quit();
        }, Qt::QueuedConnection);
    });
    loop.exec();
}

void RevealOrSay(const std::string& path)
{
    // The return value is dropped; when no launcher could be started, the outcome is told false
    // and shows the box.
    RevealInExplorer(path, SayWhenNotShown(kTextNoFileManager, path));
}

OpenFolderResult OpenFolderOrSay(const std::string& folder)
{
    return OpenFolder(folder, SayWhenNotShown(kTextNoFileManager, folder));
}

} // namespace pictavo
