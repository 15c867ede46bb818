/*
 * Implements the two bar handlers. The caption's WM_INITDIALOG titles the window, registers it
 * with the modal stack, advances the loading screen and posts WM_CAPTION_STARTUP. When that
 * message arrives, FinishStartup closes the loading screen, shows the window and posts
 * WM_MAIN_READY. The bottom bar only fills in the version label.
 */
#include "app/MainParts.h"

#include "app/SplashLink.h"
#include "ui/UiText.h"
#include "ui/dialogs/ModalStack.h"
#include "ui/dialogs/SDlgBaseWnd.h"

#include <QCoreApplication>
#include <QLabel>

namespace pictavo {

SPartCaption::SPartCaption(SDlgBaseWnd* mainWnd, SCtrlPart* host, SplashLink* splash)
    : ISCtrlPartHandler(mainWnd, host), splash_(splash)
{
}

void SPartCaption::OnInitDialog(UINT, WPARAM, LPARAM)
{
    const QString name = Tr(kDisplayName);
    mainWnd->setWindowTitle(name);
    if (auto* caption = host->Find<QLabel>("txt_caption"))
        caption->setText(name);
    // The window joins the modal stack's top windows, and the destructor of SDlgMain removes it
    // again.
    CModalStack::Instance().AddTopWindow(mainWnd);
    if (splash_) {
        splash_->SetState(ToUtf8(Tr("加载中...")));
        splash_->SetProgress(30);
    }
    if (splash_)
        splash_->SetProgress(60);
    // Posting defers the rest of the start-up until the event loop runs.
    PostMessage(mainWnd, WM_CAPTION_STARTUP);
    SetMsgHandled(true);
}

LRESULT SPartCaption::OnCustomMessage(Message& msg)
{
    if (msg.id != WM_CAPTION_STARTUP)
        return 0;
    FinishStartup();
    SetMsgHandled(true);
    return 0;
}

void SPartCaption::FinishStartup()
{
    // The flag makes the finish run once, even if WM_CAPTION_STARTUP arrives again.
    if (startupDone)
        return;
    startupDone = true;
    if (splash_) {
        splash_->SetProgress(80);
        splash_->SetProgress(100);
        splash_->Finish();
    }
    // SDlgMain sets startMinimised before this point when a hand-off list is already waiting.
    if (startMinimised)
        mainWnd->showMinimized();
    else
        mainWnd->showNormal();
    // No update check in this build: start-up is complete.
    PostMessage(mainWnd, WM_MAIN_READY);
}

void SPartBottom::OnInitDialog(UINT, WPARAM, LPARAM)
{
    if (auto* version = host->Find<QLabel>("txt_version"))
        version->setText(Tr("版本 %1").arg(QCoreApplication::applicationVersion()));
    SetMsgHandled(true);
}

} // namespace pictavo
