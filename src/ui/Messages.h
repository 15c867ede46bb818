#pragma once
// The window message layer: numbered messages with two integer parameters and an optional
// owned payload, posted (queued) or sent (blocking across threads) to a window that derives
// from MessageTarget. Timers post WM_TIMER with their id.
#include <QEvent>
#include <QObject>

#include <any>
#include <cstdint>

namespace pictavo {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = std::uint32_t;

// The framework's own messages keep their historic numbers.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

// Main-window messages.
inline constexpr UINT WM_BUSY_MASK_SHOW = 0x40B;
inline constexpr UINT WM_BUSY_MASK_HIDE = 0x40C;
inline constexpr UINT WM_SWITCH_MODULE = 0x40D;
inline constexpr UINT WM_MISSION_DONE = 0x415;
inline constexpr UINT WM_LIST_CLEARED = 0x479;
inline constexpr UINT WM_CAPTION_NOTICE_A = 0x47B; // sent by the caption part, consumed
inline constexpr UINT WM_CAPTION_NOTICE_B = 0x48C; // sent by the caption part, consumed
inline constexpr UINT WM_MAIN_READY = 0x48D;
inline constexpr UINT WM_OUTPUT_DIR_CHANGED = 0x4D0;
inline constexpr UINT WM_BROWSE_OUTPUT_DIR = 0x4D1;
inline constexpr UINT WM_SHOW_MAIN = 0x4DE;
inline constexpr UINT WM_LOAD_FILES = 0x536;
inline constexpr UINT WM_LOAD_FILES_DONE = 0x537;
inline constexpr UINT WM_FILE_LIST_CHANGED = 0x538;
inline constexpr UINT WM_MODULE_SHOWN = 0x539;
inline constexpr UINT WM_PROCESS_HANDOFF = 0x541;
// The caption part's follow-up start-up step (posted to itself through the main window).
inline constexpr UINT WM_CAPTION_STARTUP = 0x542;
// The hand-over server asks for the window to come forward; payload: the activation token.
inline constexpr UINT WM_BRING_TO_FRONT = 0x543;

// WM_COMMAND ids the main window handles itself.
inline constexpr int kCmdGeneralSettings = 14;
inline constexpr int kCmdHide = 41;
inline constexpr int kCmdToggleShow = 42;
inline constexpr int kCmdClose = 43;

// Timers.
inline constexpr int TIMER_PROGRESS = 38;
inline constexpr int TIMER_LOADING = 67;
inline constexpr int TIMER_IMAGE_PANEL = 99;

// Ids of WM_COPYDATA hand-overs.
inline constexpr WPARAM HANDOFF_COPYDATA_ID = 0x720;

// Standard dialog results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDCLOSE = 8;
inline constexpr int kRecalledResult = 100;

struct Message {
    UINT id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Owned data travelling with the message (for example the paths of WM_LOAD_FILES).
    std::any payload;
    // WM_COMMAND: the control that sent it, if any.
    QObject* sender = nullptr;
};

// For WM_COMMAND: wParam = MAKEWPARAM(id, notify).
constexpr WPARAM MakeCommandParam(int id, int notify = 0)
{
    return (static_cast<WPARAM>(notify & 0xFFFF) << 16) | static_cast<WPARAM>(id & 0xFFFF);
}
constexpr int LowWord(WPARAM w) { return static_cast<int>(w & 0xFFFF); }
constexpr int HighWord(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFF); }

// A window that receives messages. DispatchMessage runs on the target's thread.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT DispatchMessage(Message& msg) = 0;
};

class MessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit MessageEvent(Message m) : QEvent(EventType()), message(std::move(m)) {}
    Message message;
};

// Queues the message for the window (any thread). The window must be a QObject that is a
// MessageTarget; it handles MessageEvent in event().
void PostMessage(QObject* window, Message msg);
inline void PostMessage(QObject* window, UINT id, WPARAM w = 0, LPARAM l = 0)
{
    PostMessage(window, Message{id, w, l, {}, nullptr});
}
// Runs the message on the window's thread and returns its result: directly on the same
// thread, else blocking until the window's thread has handled it. 0 when the window is gone.
LRESULT SendMessage(QObject* window, Message msg);
inline LRESULT SendMessage(QObject* window, UINT id, WPARAM w = 0, LPARAM l = 0)
{
    return SendMessage(window, Message{id, w, l, {}, nullptr});
}

} // namespace pictavo
