/*
 * Gives the program's non-modal windows a message layer. Posted MessageEvents and Qt timers both
 * become Message calls to DispatchMessage. DispatchMessage asks the window's own OnMessage first,
 * then offers routed messages to the registered SCtrlPart handlers in order. Handlers are held as
 * QPointers, so deleted ones are skipped. Timers map the window's own ids to Qt timer ids, so
 * WM_TIMER carries the caller's id.
 */
#include "ui/dialogs/SDlgBaseWnd.h"

#include "ui/SCtrlPart.h"

#include <QTimerEvent>

#include <algorithm>

namespace pictavo {

bool IsRoutedMessage(UINT id)
{
    // Any id below WM_USER other than these three is handled by the window alone.
    return id == WM_COMMAND || id == WM_TIMER || id == WM_COPYDATA || id >= WM_USER;
}

SDlgBaseWnd::SDlgBaseWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

SDlgBaseWnd::~SDlgBaseWnd() = default;

LRESULT SDlgBaseWnd::DispatchMessage(Message& msg)
{
    bool handled = false;
    const LRESULT own = OnMessage(msg, handled);
    // The window's own result stands when it set `handled` or when the message is not routed.
    if (handled || !IsRoutedMessage(msg.id))
        return own;
    // A handler may change the list (a module switch): walk a copy, skipping removed ones.
    const std::vector<QPointer<SCtrlPart>> snapshot = handlers_;
    for (const QPointer<SCtrlPart>& part : snapshot) {
        // Skips handlers that were deleted (null QPointer) or that an earlier handler removed from
        // the live list during this dispatch.
        if (!part || std::find(handlers_.begin(), handlers_.end(), part) == handlers_.end())
            continue;
        LRESULT result = 0;
        if (part->HandleMessage(msg, result))
            return result;
    }
    // 0 when no handler consumed the message.
    return 0;
}

void SDlgBaseWnd::AddHandlerWindow(SCtrlPart* part)
{
    // Null and duplicate handlers are ignored, so each part is offered a message at most once.
    if (part && std::find(handlers_.begin(), handlers_.end(), part) == handlers_.end())
        handlers_.emplace_back(part);
}

void SDlgBaseWnd::RemoveHandlerWindow(SCtrlPart* part)
{
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), part), handlers_.end());
}

std::vector<SCtrlPart*> SDlgBaseWnd::HandlerWindows() const
{
    std::vector<SCtrlPart*> out;
    for (const QPointer<SCtrlPart>& part : handlers_)
        if (part)
            out.push_back(part);
    return out;
}

void SDlgBaseWnd::SetTimer(int id, int intervalMs)
{
    // Killing first means a repeated SetTimer restarts the interval instead of running two timers;
    // a negative interval becomes 0. When startTimer returns 0 (failure), the id stays unset.
    KillTimer(id);
    const int qtId = startTimer(std::max(intervalMs, 0));
    if (qtId != 0)
        timers_[id] = qtId;
}

void SDlgBaseWnd::KillTimer(int id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    killTimer(it->second);
    timers_.erase(it);
}

LRESULT SDlgBaseWnd::OnMessage(Message&, bool&)
{
    return 0;
}

bool SDlgBaseWnd::event(QEvent* event)
{
    if (event->type() == MessageEvent::EventType()) {
        DispatchMessage(static_cast<MessageEvent*>(event)->message);
        return true;
    }
    return QWidget::event(event);
}

void SDlgBaseWnd::timerEvent(QTimerEvent* event)
{
    // Linear search for the Qt timer id. A match is delivered as WM_TIMER with our id in wParam;
    // other timers go to QWidget.
    for (const auto& [id, qtId] : timers_) {
        if (qtId == event->timerId()) {
            Message msg{WM_TIMER, static_cast<WPARAM>(id), 0, {}, nullptr};
            DispatchMessage(msg);
            return;
        }
    }
    QWidget::timerEvent(event);
}

} // namespace pictavo
