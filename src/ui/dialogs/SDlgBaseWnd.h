#pragma once
// Base of the program's non-modal windows (main window, busy mask, toast): the message layer
// with the handler list and timers by id.
#include "ui/Messages.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

namespace pictavo {

class SCtrlPart;

class SDlgBaseWnd : public QWidget, public MessageTarget {
    Q_OBJECT

public:
    explicit SDlgBaseWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~SDlgBaseWnd() override;

    // The window's own handling first; then WM_COMMAND, WM_TIMER, WM_COPYDATA and every
    // message from WM_USER up are offered to the handler windows in registration order until
    // one consumes it.
    LRESULT DispatchMessage(Message& msg) override;

    void AddHandlerWindow(SCtrlPart* part);
    void RemoveHandlerWindow(SCtrlPart* part);
    std::vector<SCtrlPart*> HandlerWindows() const;

    // Timers by id: WM_TIMER with the id as wParam. Setting a running id restarts it.
    void SetTimer(int id, int intervalMs);
    void KillTimer(int id);
    bool HasTimer(int id) const { return timers_.count(id) != 0; }

    void Post(UINT id, WPARAM w = 0, LPARAM l = 0) { PostMessage(this, id, w, l); }
    LRESULT Send(UINT id, WPARAM w = 0, LPARAM l = 0) { return SendMessage(this, id, w, l); }

protected:
    // The window's own message map; set `handled` to stop the routing.
    virtual LRESULT OnMessage(Message& msg, bool& handled);
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::vector<QPointer<SCtrlPart>> handlers_;
    std::map<int, int> timers_; // our id -> Qt timer id
};

// Routed messages: what the handler list may see.
bool IsRoutedMessage(UINT id);

} // namespace pictavo
