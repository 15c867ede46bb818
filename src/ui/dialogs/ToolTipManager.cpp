/*
 * Sets up tooltips for the whole application. A proxy style over Fusion supplies the wake-up
 * delay, and one event filter on the application shows every widget's tooltip with a fixed display
 * time.
 */
#include "ui/dialogs/ToolTipManager.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace pictavo {
namespace {

class TipStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return CToolTipManager::kShowDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

void CToolTipManager::Install(QApplication& app)
{
    QApplication::setStyle(new TipStyle(QStringLiteral("Fusion")));
    // An event filter installed on the application sees the tooltip events of all objects.
    app.installEventFilter(new CToolTipManager);
}

bool CToolTipManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Other events, and widgets without tooltip text, go on to Qt's default handling.
    if (!widget || widget->toolTip().isEmpty())
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    // Passing the widget's rect hides the tip when the pointer leaves the widget. Returning true
    // stops Qt from showing its own tip with the default time.
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, widget->rect(), kShowTimeMs);
    return true;
}

} // namespace pictavo
