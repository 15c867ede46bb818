#pragma once
// The main window's two bars. The caption sets the window title and drives the loading
// screen through the start-up; the bottom bar carries the product links.
#include "ui/SCtrlPart.h"

namespace pictavo {

class SplashLink;

class SPartCaption : public ISCtrlPartHandler {
public:
    // `splash` may be null (no loading screen).
    SPartCaption(SDlgBaseWnd* mainWnd, SCtrlPart* host, SplashLink* splash);

    void OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int, int, QObject*) override {}
    // WM_CAPTION_STARTUP: the rest of the start-up (loading screen to 100 %, closed, window
    // shown, WM_MAIN_READY).
    LRESULT OnCustomMessage(Message& msg) override;
    void OnCopyData(WPARAM, LPARAM) override {}

    // The next close must not ask (an update replaces the program).
    bool closeRequired = false;
    // Whether the start-up shows the window minimised (a hand-off is waiting).
    bool startMinimised = false;
    bool startupDone = false;

private:
    void FinishStartup();

    SplashLink* splash_;
};

class SPartBottom : public ISCtrlPartHandler {
public:
    using ISCtrlPartHandler::ISCtrlPartHandler;
    void OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int, int, QObject*) override {}
    LRESULT OnCustomMessage(Message&) override { return 0; }
    void OnCopyData(WPARAM, LPARAM) override {}
};

} // namespace pictavo
