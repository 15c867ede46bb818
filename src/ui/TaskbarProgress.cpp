/*
 * Keeps the progress state of the program's single launcher entry. After each change it broadcasts
 * the whole state as a Unity LauncherEntry Update signal on the session bus.
 */
#include "ui/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace pictavo {

TaskbarProgress& TaskbarProgress::Instance()
{
    static TaskbarProgress progress;
    return progress;
}

void TaskbarProgress::SetProgress(quint64 value, quint64 total)
{
    // Example: 3 of 10 gives 0.3 and turns NoProgress into Normal while keeping Paused or Error;
    // 10 of 10, or any total of 0, hides the display.
    fraction_ = total == 0 ? 0.0 : static_cast<double>(std::min(value, total)) / static_cast<double>(total);
    state_ = value >= total ? NoProgress : (state_ == NoProgress ? Normal : state_);
    Publish();
}

void TaskbarProgress::SetState(State state)
{
    state_ = state;
    if (state == NoProgress)
        fraction_ = 0.0;
    Publish();
}

void TaskbarProgress::Publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QString desktop = QGuiApplication::desktopFileName();
    if (desktop.isEmpty())
        desktop = QStringLiteral("pictavo");
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/pictavo/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction_);
    properties.insert(QStringLiteral("progress-visible"), state_ != NoProgress);
    properties.insert(QStringLiteral("urgent"), state_ == Error);
    signal << QStringLiteral("application://%1.desktop").arg(desktop) << properties;
    bus.send(signal);
}

} // namespace pictavo
