/*
 * Runs the program's frameless modal dialogs. DoModal pushes the dialog on CModalStack and may
 * cover a shown parent with a CDlgMask, disabling that parent. It places the dialog over its owner
 * within the screen, runs QDialog::exec, then removes the mask, re-enables the parent and gives
 * focus back. Close buttons, done, reject, WM_CLOSE and Recall all end through EndDialog, which
 * leaves the modal stack before ending exec. Posted MessageEvents reach DispatchMessage through
 * event(), and subclasses answer them in OnMessage.
 */
#include "ui/dialogs/SDlgBase.h"

#include "ui/SCtrlPart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace pictavo {

// Frameless, so the layout draws the caption and mousePressEvent does the moving;
// WA_StyledBackground with the "class" property lets style sheet rules for "dlg" paint the
// background.
SDlgBase::SDlgBase(const QString& layout) : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("class", QStringLiteral("dlg"));
    setModal(true);
    LoadLayout(LayoutName(layout), this);
}

SDlgBase::~SDlgBase()
{
    // A dialog destroyed without EndDialog leaves the stack without recalling others; mask_ is a
    // QPointer, so a mask already deleted with its parent is not deleted again.
    CModalStack::Instance().Forget(this);
    delete mask_;
}

QWidget* SDlgBase::Mask() const
{
    return mask_;
}

void SDlgBase::ConnectCloseButtons()
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QStringLiteral("btn_close")))
        connect(button, &QAbstractButton::clicked, this, [this] { EndDialog(IDCLOSE); });
}

int SDlgBase::DoModal()
{
    QWidget* parent = CModalStack::Instance().ParentForDialog();
    // When no window is shown, the newest top window is taken whatever its state; DoModal(parent)
    // then uses it as owner only if it is visible.
    if (!parent)
        parent = CModalStack::Instance().NewestTopWindow();
    return DoModal(parent);
}

int SDlgBase::DoModal(QWidget* parent)
{
    CModalStack::Instance().Push(this);
    // The focus widget is kept as a QPointer so that one deleted during the dialog is not touched.
    // Focus is given back only if that widget lay inside the parent.
    QPointer<QWidget> focus = QApplication::focusWidget();
    const bool parentHadFocus = parent && focus && parent->isAncestorOf(focus);

    // A hidden parent does not own the dialog: the dialog is then centred on the screen and gets
    // no transient parent.
    QWidget* owner = parent && parent->isVisible() ? parent : nullptr;
    // A mask needs both flags and a visible, non-minimised parent; that parent stays disabled
    // until exec returns.
    if (maskEnabled && maskAllowed && IsShownWindow(parent)) {
        parent_ = parent;
        mask_ = new CDlgMask(parent);
        mask_->show();
        parent->setEnabled(false);
    }
    PlaceOver(owner);

    inModalLoop = true;
    const int result = exec();
    inModalLoop = false;

    // Undone only when a mask was made; parent_ is a QPointer, so a parent deleted in the meantime
    // is skipped.
    if (mask_) {
        mask_->hide();
        delete mask_;
        if (parent_) {
            parent_->setEnabled(true);
            parent_->activateWindow();
            if (parentHadFocus && focus)
                focus->setFocus();
        }
    }
    parent_ = nullptr;
    return result;
}

void SDlgBase::PlaceOver(QWidget* owner)
{
    // A dialog not yet resized takes its layout's size; the minimum size hint then wins where it
    // is larger, e.g. after translated texts.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    resize(size().expandedTo(minimumSizeHint()));
    // winId creates the native window now so that windowHandle is non-null when the transient
    // parent is set.
    winId(); // the native window, for the transient parent
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    // With no screen, the rectangle 0,0 800x600 is used as the desktop.
    const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect area = owner ? owner->window()->geometry() : desk;
    QPoint at = area.center() - QPoint(width() / 2, height() / 2);
    // Centred over a small or far-off owner, a tall box would leave the screen.
    at.setX(std::max(desk.left(), std::min(at.x(), desk.right() + 1 - width())));
    // Same clamp for y. bottom()+1 is the first row past the area, so a desk 1080 high and a
    // dialog 400 high give a top of at most 680. The max comes last, so a dialog taller than the
    // desk is pinned to its top.
    at.setY(std::max(desk.top(), std::min(at.y(), desk.bottom() + 1 - height())));
    move(at);
}

void SDlgBase::EndDialog(int code)
{
    // The dialog leaves the stack before done(), so later dialogs are recalled (mode 0) while this
    // one is ending; a second call finds nothing to remove.
    CModalStack::Instance().Remove(this);
    QDialog::done(code);
}

// QDialog's own ways out, accept and reject (Escape), are routed through EndDialog so that the
// modal stack stays in step.
void SDlgBase::done(int code)
{
    EndDialog(code);
}

void SDlgBase::reject()
{
    EndDialog(IDCLOSE);
}

LRESULT SDlgBase::DispatchMessage(Message& msg)
{
    bool handled = false;
    const LRESULT result = OnMessage(msg, handled);
    // WM_CLOSE closes the dialog unless OnMessage set `handled`.
    if (!handled && msg.id == WM_CLOSE)
        reject();
    return result;
}

LRESULT SDlgBase::OnMessage(Message&, bool&)
{
    return 0;
}

bool SDlgBase::event(QEvent* event)
{
    // Posted messages arrive as MessageEvent and are consumed here; every other event goes to
    // QDialog.
    if (event->type() == MessageEvent::EventType()) {
        DispatchMessage(static_cast<MessageEvent*>(event)->message);
        return true;
    }
    return QDialog::event(event);
}

void SDlgBase::showEvent(QShowEvent* event)
{
    // Longer texts (a translation) widen the box beyond its layout size.
    resize(size().expandedTo(minimumSizeHint()));
    QDialog::showEvent(event);
}

void SDlgBase::mousePressEvent(QMouseEvent* event)
{
    // Our own caption: the window system moves the window (X11 and Wayland alike).
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    // Reached for other buttons, or when the window system refuses the move.
    QDialog::mousePressEvent(event);
}

// A child of the parent that follows it through an event filter; Fit sizes it at once.
CDlgMask::CDlgMask(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlg_mask"));
    // Mouse events stop at the mask instead of passing through to the parent's widgets.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_NoSystemBackground, true);
    Fit();
    parent->installEventFilter(this);
}

void CDlgMask::Fit()
{
    QWidget* p = parentWidget();
    const bool maximised = p->isMaximized() || p->isFullScreen();
    // When not maximised, the shadow margin is left out, e.g. margin 10 on an 800x600 parent gives
    // the rectangle 10,10 780x580.
    const int margin = maximised ? 0 : p->property("shadowMargin").toInt();
    radius_ = maximised ? 0 : p->property("cornerRadius").toInt();
    // The radius is also set as the "round" property in "r,r" form, e.g. "8,8".
    setProperty("round", QStringLiteral("%1,%2").arg(radius_).arg(radius_));
    setGeometry(p->rect().adjusted(margin, margin, -margin, -margin));
    // Raised so that it stays above the parent's other children.
    raise();
}

void CDlgMask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An alpha of 0x66 out of 255 dims the parent by about 40%.
    painter.setBrush(QColor(0, 0, 0, 0x66));
    painter.drawRoundedRect(rect(), radius_, radius_);
}

bool CDlgMask::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes and maximise/restore refit the mask; the event still goes on to the parent.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        Fit();
    return QWidget::eventFilter(watched, event);
}

} // namespace pictavo
