/*
 * Brings a top-level window forward on any Qt platform, with extra steps on Wayland and X11 that
 * pass the desktop's activation token on. BringWindowToFront restores and shows the window, then
 * raises and activates it through Qt. On Wayland the token is first put into XDG_ACTIVATION_TOKEN.
 * On xcb, ActivateOnX11 afterwards stamps the token on the window as _NET_STARTUP_ID and sends a
 * _NET_ACTIVE_WINDOW client message to the root window; Atom and StartupTime serve only that X11
 * path.
 */
#include "ui/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pictavo {
namespace {

// Interns `name` and waits for the reply; the only-if-exists flag is 0, so an absent atom is
// created. XCB_ATOM_NONE comes back when the request fails; the reply is allocated by xcb and
// released with std::free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The X server time inside a startup id ("..._TIME12345"); 0 when absent.
uint32_t StartupTime(std::string_view token)
{
    // rfind takes the last "_TIME", and the digits after its five characters are parsed, e.g.
    // "abc_TIME12345" gives 12345; strtoul stops at the first non-digit and gives 0 when no digit
    // follows.
    const std::size_t at = token.rfind("_TIME");
    if (at == std::string_view::npos)
        return 0;
    return static_cast<uint32_t>(std::strtoul(std::string(token.substr(at + 5)).c_str(), nullptr, 10));
}

// X11: the startup id goes on the window, and the activation request carries its time, so
// that the window manager treats it as the user's own request.
bool ActivateOnX11(QWidget* window, const std::string& token)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection nothing is sent and false is returned; BringWindowToFront does not
    // look at the result.
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    const auto win = static_cast<xcb_window_t>(window->winId());
    // An empty token leaves the window's property untouched, and the event's timestamp then
    // becomes 0.
    if (!token.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, Atom(c, "_NET_STARTUP_ID"), Atom(c, "UTF8_STRING"), 8,
                            static_cast<uint32_t>(token.size()), token.data());
    // The request goes to the first screen's root window with the substructure masks, which are
    // the ones a window manager listens on for this message.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = Atom(c, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 1; // from an application
    // The startup id's time is the user-action timestamp; it is 0 when the id has none.
    ev.data.data32[1] = StartupTime(token);
    ev.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    // xcb buffers requests, so they are flushed here rather than waiting for Qt's next flush.
    xcb_flush(c);
    return true;
}

} // namespace

// The order matters: the Wayland variable is set before activateWindow so that call can use it,
// and the window is restored and shown before it is raised and activated.
void BringWindowToFront(QWidget* window, const std::string& activationToken)
{
    if (!window)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")) && !activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken)); // taken by the next activation
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
    // The X11 request follows Qt's own raise and activate, using the native window that show() has
    // already created.
    if (platform == QLatin1String("xcb"))
        ActivateOnX11(window, activationToken);
}

} // namespace pictavo
