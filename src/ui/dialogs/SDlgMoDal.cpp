/*
 * The busy mask is a hidden child window over its owner. Fit keeps it the size of the owner's
 * content, following resizes and state changes through an event filter. It paints a translucent
 * dark fill and runs the loading animation only while shown.
 */
#include "ui/dialogs/SDlgMoDal.h"

#include "ui/SCtrlPart.h"
#include "ui/UiText.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>

namespace pictavo {

SDlgMoDal::SDlgMoDal(QWidget* owner) : SDlgBaseWnd(owner)
{
    LoadLayout(QStringLiteral("XML_MODALDLG"), this);
    setObjectName(QStringLiteral("XML_MODALDLG"));
    setAccessibleName(Tr("加载中"));
    if (auto* gif = findChild<QLabel*>(QStringLiteral("gif_loading"))) {
        // The movie is a child of the mask and is deleted with it; it is scaled to 80x80 for the
        // label.
        movie_ = new QMovie(QStringLiteral(":/icons/loading.gif"), QByteArray(), this);
        movie_->setScaledSize(QSize(80, 80));
        gif->setMovie(movie_);
    }
    hide();
    // `owner` is used here and in Fit, so it must not be null.
    owner->installEventFilter(this);
    Fit();
}

void SDlgMoDal::Fit()
{
    QWidget* owner = parentWidget();
    const bool maximised = owner->isMaximized() || owner->isFullScreen();
    const int margin = maximised ? 0 : owner->property("shadowMargin").toInt();
    // A maximised or full-screen owner has no margin, so the mask covers it entirely.
    setGeometry(owner->rect().adjusted(margin, margin, -margin, -margin));
    raise();
}

void SDlgMoDal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 0x55 out of 255 darkens by about a third.
    painter.fillRect(rect(), QColor(0, 0, 0, 0x55));
}

void SDlgMoDal::showEvent(QShowEvent* event)
{
    // Refitted before showing so that the first frame matches the owner's current size.
    Fit();
    if (movie_)
        movie_->start();
    SDlgBaseWnd::showEvent(event);
}

void SDlgMoDal::hideEvent(QHideEvent* event)
{
    // Stopping the movie while hidden keeps it from producing frames that nobody sees.
    if (movie_)
        movie_->stop();
    SDlgBaseWnd::hideEvent(event);
}

bool SDlgMoDal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        Fit();
    return SDlgBaseWnd::eventFilter(watched, event);
}

} // namespace pictavo
