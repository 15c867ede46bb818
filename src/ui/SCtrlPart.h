#pragma once
// The panel host: a widget that loads a layout by name ("src") and hands the messages that
// the main window routes to it over to its handler.
#include "ui/Messages.h"

#include <QString>
#include <QWidget>

namespace pictavo {

class SCtrlPart;
class SDlgBaseWnd;

// What a part's handler receives. Before each call the host clears its handled flag; a
// handler that consumes the message calls SetMsgHandled(true), which stops the routing.
class ISCtrlPartHandler {
public:
    ISCtrlPartHandler(SDlgBaseWnd* mainWnd, SCtrlPart* host) : mainWnd(mainWnd), host(host) {}
    virtual ~ISCtrlPartHandler() = default;
    ISCtrlPartHandler(const ISCtrlPartHandler&) = delete;
    ISCtrlPartHandler& operator=(const ISCtrlPartHandler&) = delete;

    virtual void OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCommand(int notifyCode, int id, QObject* control) = 0;
    // Every message from WM_USER up; the result counts when the message is marked handled.
    virtual LRESULT OnCustomMessage(Message& msg) = 0;
    virtual void OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
    // Not handled unless overridden: the timer travels on to the next handler.
    virtual void OnTimer(int timerId);

    void SetMsgHandled(bool handled);
    bool IsMsgHandled() const;

    SDlgBaseWnd* mainWnd; // owner; target of posted messages and timers
    SCtrlPart* host;      // the panel's controls are found below it
};

class SCtrlPart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString src READ Src WRITE SetSrc)

public:
    explicit SCtrlPart(QWidget* parent = nullptr);

    // Loads the named layout ("LAYOUT:name", "layout:name" or "name") into this host,
    // replacing what it held. False when no such layout exists.
    bool SetSrc(const QString& src);
    QString Src() const { return src_; }

    void SetHandler(ISCtrlPartHandler* handler) { handler_ = handler; }
    ISCtrlPartHandler* Handler() const { return handler_; }

    // Offers the message to the handler. True when the handler consumed it; `result` is then
    // 0, or the handler's result for messages from WM_USER up.
    bool HandleMessage(Message& msg, LRESULT& result);

    void SetMsgHandled(bool handled) { handled_ = handled; }
    bool IsMsgHandled() const { return handled_; }

    template <class T>
    T* Find(const char* name) const { return findChild<T*>(QLatin1String(name)); }

private:
    QString src_;
    ISCtrlPartHandler* handler_ = nullptr;
    bool handled_ = false;
};

// Creates the widgets of the named layout inside `host` (its texts translated). The names
// are the layouts' file names under resources/layouts without ".ui".
bool LoadLayout(const QString& name, QWidget* host);
// "LAYOUT:xml_tip" -> "xml_tip" (prefix dropped, case kept).
QString LayoutName(const QString& src);

// A control's property "id" (0 when absent or for null).
int IdOf(const QObject* control);
// The first widget below `root` whose property "id" equals `id`.
QWidget* FindById(QWidget* root, int id);
// A control's module code: its "data" property read as a decimal number (0 when absent).
int ModuleCodeOf(const QObject* control);

} // namespace pictavo
