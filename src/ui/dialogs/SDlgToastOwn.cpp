/*
 * Runs the process's single toast, a frameless, always-on-top window that shows without taking
 * focus. It is reached through a static pointer that SetInstance fills and the destructor clears.
 * Show stores the lines and the icon, resets the countdown and starts the fade timer, and Rebuild
 * replaces the labels and centres the window. Each timer message reaches Tick through OnMessage,
 * which counts down and fades the window, then hides it and stops the timer.
 */
#include "ui/dialogs/SDlgToastOwn.h"

#include "ui/SCtrlPart.h"
#include "ui/dialogs/ModalStack.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>

namespace pictavo {
namespace {
SDlgToastOwn* g_toast = nullptr;
}

SDlgToastOwn::SDlgToastOwn()
    : SDlgBaseWnd(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus)
{
    // Together with the window flags, this keeps focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    LoadLayout(QStringLiteral("dlg_toast_own"), this);
}

SDlgToastOwn::~SDlgToastOwn()
{
    // The pointer is cleared only when it still points here, so destroying some other toast leaves
    // the registered one in place.
    if (g_toast == this)
        g_toast = nullptr;
}

SDlgToastOwn* SDlgToastOwn::Instance()
{
    return g_toast;
}

void SDlgToastOwn::SetInstance(SDlgToastOwn* toast)
{
    g_toast = toast;
}

void SDlgToastOwn::Show(const QString& text, const QString& iconSkin)
{
    lines_ = text.split('\n');
    iconSkin_ = iconSkin;
    // Resetting the countdown on every call is what makes a second Show restart the full second.
    timeLeft_ = kDisplayMs;
    step_ = kStepMs;
    setWindowOpacity(1.0);
    SetTimer(kTimerFade, static_cast<int>(kStepMs));
    Rebuild();
    show();
    raise();
}

void SDlgToastOwn::Rebuild()
{
    if (auto* icon = findChild<QLabel*>(QStringLiteral("toast_img_tip"))) {
        icon->setVisible(!iconSkin_.isEmpty());
        if (!iconSkin_.isEmpty())
            icon->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(iconSkin_)));
    }
    if (auto* box = findChild<QWidget*>(QStringLiteral("toast_wnd_tip"))) {
        QLayout* lay = box->layout();
        // Old labels are deleted before new ones are added, so repeated shows do not pile up
        // lines.
        while (QLayoutItem* item = lay->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& line : lines_) {
            auto* label = new QLabel(line, box);
            label->setProperty("class", QStringLiteral("toast_owm_txt"));
            label->setAccessibleName(line);
            lay->addWidget(label);
        }
    }
    setAccessibleName(lines_.join(' '));
    // Activating the layout before adjustSize lets the size take the new labels into account,
    // which matters because the centring below uses width and height.
    layout()->activate();
    adjustSize();
    QWidget* over = CModalStack::Instance().ParentForDialog();
    if (!over)
        over = CModalStack::Instance().NewestTopWindow();
    // With no dialog or top window, the toast centres on the screen's available area, or on a
    // fixed 800 by 600 rectangle when it has no screen.
    const QRect area = over ? over->window()->geometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void SDlgToastOwn::Tick()
{
    // The countdown pauses while the pointer is over the toast.
    if (underMouse())
        return;
    timeLeft_ -= step_;
    if (timeLeft_ <= 0.0f) {
        // After 100 uninterrupted 10 ms ticks the toast hides and the timer stops, and timeLeft_
        // and opacity return to their starting values.
        hide();
        KillTimer(kTimerFade);
        timeLeft_ = kDisplayMs;
        setWindowOpacity(1.0);
        return;
    }
    // Over the last 200 ms the opacity equals timeLeft_ divided by kFadeMs, so with 100 ms left it
    // is 0.5. The fade starts after 80 ticks.
    if (timeLeft_ <= kFadeMs)
        setWindowOpacity(1.0 - (kFadeMs - timeLeft_) / kFadeMs);
}

LRESULT SDlgToastOwn::OnMessage(Message& msg, bool& handled)
{
    if (msg.id == WM_TIMER && msg.wParam == static_cast<WPARAM>(kTimerFade)) {
        Tick();
        handled = true;
    }
    return 0;
}

void SDlgToastOwn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // WA_TranslucentBackground leaves the area outside the rounded rectangle transparent.
    painter.setBrush(QColor(0x20, 0x22, 0x28, 0xE6));
    painter.drawRoundedRect(rect(), 8, 8);
}

void ShowToast(const QString& text, const QString& iconSkin)
{
    if (SDlgToastOwn* toast = SDlgToastOwn::Instance())
        toast->Show(text, iconSkin);
}

} // namespace pictavo
