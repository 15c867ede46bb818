/*
 * Connects a panel widget to its handler. SetSrc fills the widget from a named layout, and
 * HandleMessage turns routed messages into the handler's calls. The handler reports that it
 * consumed a message through the host's handled flag; HandleMessage clears that flag before each
 * call and returns it afterwards.
 */
#include "ui/SCtrlPart.h"

#include <QLayout>

namespace pictavo {

void ISCtrlPartHandler::OnTimer(int)
{
    SetMsgHandled(false);
}

void ISCtrlPartHandler::SetMsgHandled(bool handled)
{
    if (host)
        host->SetMsgHandled(handled);
}

bool ISCtrlPartHandler::IsMsgHandled() const
{
    return host && host->IsMsgHandled();
}

SCtrlPart::SCtrlPart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
}

bool SCtrlPart::SetSrc(const QString& src)
{
    // A layout replaces the previous content.
    if (QLayout* old = layout()) {
        // Layout items are freed together with their widgets, then every direct child outside the
        // layout, so the new layout starts in an empty widget.
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    src_ = src;
    return LoadLayout(LayoutName(src), this);
}

bool SCtrlPart::HandleMessage(Message& msg, LRESULT& result)
{
    result = 0;
    if (!handler_)
        return false;
    handled_ = false;
    switch (msg.id) {
    case WM_INITDIALOG:
        handler_->OnInitDialog(msg.id, msg.wParam, msg.lParam);
        break;
    case WM_COMMAND:
        // Example: a wParam of MakeCommandParam(43) has high word 0 and low word 43, which gives
        // OnCommand(0, 43, sender).
        handler_->OnCommand(HighWord(msg.wParam), LowWord(msg.wParam), msg.sender);
        break;
    case WM_TIMER:
        handler_->OnTimer(static_cast<int>(msg.wParam));
        break;
    case WM_COPYDATA:
        handler_->OnCopyData(msg.wParam, msg.lParam);
        break;
    default:
        // Framework messages below WM_USER that are not listed above reach no handler and count as
        // not handled.
        if (msg.id < WM_USER)
            return false;
        {
            const LRESULT r = handler_->OnCustomMessage(msg);
            if (handled_)
                result = r;
        }
        break;
    }
    return handled_;
}

QString LayoutName(const QString& src)
{
    const qsizetype colon = src.indexOf(':');
    return colon < 0 ? src : src.mid(colon + 1);
}

int IdOf(const QObject* control)
{
    return control ? control->property("id").toInt() : 0;
}

QWidget* FindById(QWidget* root, int id)
{
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QVariant v = w->property("id");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    return nullptr;
}

int ModuleCodeOf(const QObject* control)
{
    if (!control)
        return 0;
    bool ok = false;
    // "12" gives 12; a missing property or a text such as "12a" fails to parse and gives 0.
    const int code = control->property("data").toString().toInt(&ok, 10);
    return ok ? code : 0;
}

} // namespace pictavo
