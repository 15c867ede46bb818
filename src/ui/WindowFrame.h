#pragma once
// The frame of a window that draws its own: a soft shadow in a margin around the content, and
// that margin as the edges by which the window is resized.
#include <Qt>

class QPoint;
class QWidget;

namespace pictavo {

// Paints the shadow into the `margin` around `window`'s content; nothing when it is maximised
// or full-screen. Call from its paintEvent.
void PaintWindowShadow(QWidget& window, int margin, int cornerRadius);
// The edges of `window` that `pos` (window coordinates) lies on; none when it is maximised.
Qt::Edges ResizeEdgesAt(const QWidget& window, const QPoint& pos, int margin);
// Shows the resize cursor of `edges` on `window`, or its own cursor off the edges.
void ShowResizeCursor(QWidget& window, Qt::Edges edges);

} // namespace pictavo
