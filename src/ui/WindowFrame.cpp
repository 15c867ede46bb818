/*
 * Helpers for a frameless window that draws its own frame. They paint a shadow as nested rounded
 * outlines in the margin, hit-test that margin for resize edges, and set the matching cursor. The
 * result of ResizeEdgesAt is what ShowResizeCursor takes. A maximised window gets no shadow and no
 * edges.
 */
#include "ui/WindowFrame.h"

#include <QPainter>
#include <QWidget>

namespace pictavo {

void PaintWindowShadow(QWidget& window, int margin, int cornerRadius)
{
    if (window.isMaximized() || window.isFullScreen())
        return;
    QPainter painter(&window);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // One 1-pixel outline per margin pixel, from the outer edge inwards. Alpha rises by 4 each
    // step (6 at i=0, 22 at i=4), so the shadow darkens towards the content, and the radius
    // shrinks by one each step. The 0.5 offsets put the pen on pixel centres.
    for (int i = 0; i < margin; ++i) {
        painter.setPen(QColor(0, 0, 0, 6 + i * 4));
        const double radius = cornerRadius + margin - i;
        painter.drawRoundedRect(QRectF(window.rect()).adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5), radius, radius);
    }
}

Qt::Edges ResizeEdgesAt(const QWidget& window, const QPoint& pos, int margin)
{
    Qt::Edges edges;
    if (window.isMaximized())
        return edges;
    // A corner point gives two edges, e.g. a point inside both the left and top margins yields
    // LeftEdge|TopEdge.
    if (pos.x() < margin) edges |= Qt::LeftEdge;
    if (pos.x() >= window.width() - margin) edges |= Qt::RightEdge;
    if (pos.y() < margin) edges |= Qt::TopEdge;
    if (pos.y() >= window.height() - margin) edges |= Qt::BottomEdge;
    return edges;
}

void ShowResizeCursor(QWidget& window, Qt::Edges e)
{
    // Corners are tested before single edges so that a corner gets a diagonal cursor rather than a
    // horizontal or vertical one.
    if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
        window.setCursor(Qt::SizeFDiagCursor);
    else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
        window.setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        window.setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        window.setCursor(Qt::SizeVerCursor);
    else
        window.unsetCursor();
}

} // namespace pictavo
