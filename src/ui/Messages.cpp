/*
 * Delivers messages to MessageTarget windows. Posting wraps the message in a MessageEvent on Qt's
 * event queue; sending calls DispatchMessage at once, or on the window's thread.
 */
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace pictavo {

QEvent::Type MessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostMessage(QObject* window, Message msg)
{
    if (window)
        QCoreApplication::postEvent(window, new MessageEvent(std::move(msg)));
}

LRESULT SendMessage(QObject* window, Message msg)
{
    auto* target = dynamic_cast<MessageTarget*>(window);
    if (!target)
        return 0;
    if (QThread::currentThread() == window->thread())
        return target->DispatchMessage(msg);
    LRESULT result = 0;
    // The caller blocks until the window's thread has run the lambda, so capturing result and msg
    // by reference holds.
    QMetaObject::invokeMethod(
        window, [&] { result = target->DispatchMessage(msg); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace pictavo
