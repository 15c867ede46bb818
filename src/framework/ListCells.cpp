/*
 * Paints the parts the task lists' hand-drawn cells share: the row background through the current
 * style, the status cell's mark, progress bar and text, and the row buttons' icons drawn as vector
 * lines. StatusTextRect is the single layout source: StatusMarkRect centres the mark on the text's
 * rows, and PaintStatusCell paints into both rects. Tests of the two rects therefore match what is
 * painted.
 */
#include "framework/ListCells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace pictavo {
namespace {

constexpr int kMarkSide = 14;
constexpr int kBarHeight = 6;
const QColor kIconColour(0x55, 0x5B, 0x66);
const QColor kAccent(0x17, 0x79, 0xE2);

QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    // Falls back to the application style when the option carries no widget.
    return option.widget ? option.widget->style() : QApplication::style();
}

// A line drawing on a 24 x 24 grid.
void DrawShape(QPainter& p, RowIcon which)
{
    // Only Start uses the accent colour; every other shape uses the icon colour.
    QPen pen(which == RowIcon::Start ? kAccent : kIconColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (which) {
    case RowIcon::Start: {
        QPainterPath play;
        play.moveTo(8, 5);
        play.lineTo(19, 12);
        play.lineTo(8, 19);
        play.closeSubpath();
        p.fillPath(play, kAccent);
        break;
    }
    case RowIcon::Stop:
        p.fillRect(QRectF(7, 7, 10, 10), kIconColour);
        break;
    case RowIcon::Rerun:
        // Qt arc angles are in 1/16 degree. The arc starts at 60 degrees and sweeps 290, which
        // leaves a 70-degree gap where the two lines draw the arrowhead meeting at (16.5, 8.5).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
        p.drawLine(QPointF(16, 4), QPointF(16.5, 8.5));
        p.drawLine(QPointF(16.5, 8.5), QPointF(12, 8.5));
        break;
    case RowIcon::OpenFolder:
        p.drawLine(QPointF(4, 7), QPointF(10, 7));
        p.drawLine(QPointF(10, 7), QPointF(12, 9));
        p.drawRoundedRect(QRectF(4, 9, 16, 10), 1.5, 1.5);
        break;
    case RowIcon::Remove:
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        p.drawRoundedRect(QRectF(7, 7, 10, 13), 1.5, 1.5);
        p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
        p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
        break;
    case RowIcon::Up:
    case RowIcon::Down: {
        const bool up = which == RowIcon::Up;
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(7, up ? 10 : 14), QPointF(12, up ? 5 : 19));
        p.drawLine(QPointF(17, up ? 10 : 14), QPointF(12, up ? 5 : 19));
        break;
    }
    }
}

QPixmap ShapePixmap(RowIcon which, int side, qreal ratio, bool disabled)
{
    // The pixmap has side * ratio device pixels and paints at `side` logical pixels once the ratio
    // is set; side 24 with ratio 2 gives 48 x 48.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the pixmap; for side 16 the factor is 16 / 24, about 0.67.
    p.scale(side / 24.0, side / 24.0);
    // The opacity applies to every later stroke and fill, so the whole shape fades evenly.
    if (disabled)
        p.setOpacity(0.35);
    DrawShape(p, which);
    return pixmap;
}

} // namespace

void PaintCellBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& /*index*/)
{
    QStyleOptionViewItem background = option;
    // Text and icon are cleared so the style draws only the panel (selection, hover); the content
    // painted by hand is not drawn twice.
    background.text.clear();
    background.icon = QIcon();
    StyleOf(option)->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
}

QRect StatusTextRect(const QRect& cellRect, bool withBar)
{
    const QRect cell = cellRect.adjusted(6, 0, -6, 0);
    // With a bar, 12 pixels (twice the bar height) are kept free at the bottom, so the text's
    // vertical centre sits above the bar.
    const int bottom = withBar ? 2 * kBarHeight : 0;
    // Example: a cell 200 wide at x 0 becomes left 6, width 188 after the insets; the text starts
    // at 6 + 14 + 4 = 24 and is 188 - 18 = 170 wide.
    return QRect(cell.left() + kMarkSide + 4, cell.top(), cell.width() - kMarkSide - 4, cell.height() - bottom);
}

QRect StatusMarkRect(const QRect& cellRect, bool withBar)
{
    const QRect text = StatusTextRect(cellRect, withBar);
    // The mark's left edge is the inset 6, the same place the text starts when there is no mark.
    // It is centred on the text's middle, one pixel lower.
    return QRect(cellRect.left() + 6, text.center().y() - kMarkSide / 2 + 1, kMarkSide, kMarkSide);
}

void PaintStatusCell(QPainter* painter, const QStyleOptionViewItem& option, const StatusCell& cell)
{
    // Any negative progress means no bar; 0 still draws an empty bar.
    const bool withBar = cell.progress >= 0;
    if (cell.mark != CellMark::None) {
        const QIcon mark(QString::fromLatin1(cell.mark == CellMark::Succeeded ? ":/icons/result_ok.png"
                                                                              : ":/icons/result_fail.png"));
        mark.paint(painter, StatusMarkRect(option.rect, withBar));
    }
    if (withBar) {
        const QRect inner = option.rect.adjusted(6, 0, -6, 0);
        QStyleOptionProgressBar bar;
        // The bar spans from 10 to 5 pixels above the cell's bottom, inside the 12 pixels
        // StatusTextRect keeps free.
        bar.rect = QRect(inner.left(), inner.bottom() - 10, inner.width(), kBarHeight);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = cell.progress;
        bar.textVisible = false;
        // The fill colour follows the text colour where the style fills with Highlight.
        bar.palette.setColor(QPalette::Highlight, cell.colour);
        StyleOf(option)->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
    // Without a mark the text starts where the marks start.
    QRect text = StatusTextRect(option.rect, withBar);
    if (cell.mark == CellMark::None)
        text.setLeft(option.rect.left() + 6);
    // save/restore keeps the pen change from reaching later painting with the same painter.
    painter->save();
    painter->setPen(cell.colour);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, cell.text);
    painter->restore();
}

QIcon RowButtonIcon(RowIcon which)
{
    QIcon icon;
    // Pixmaps at three sizes and ratio 1, each in a normal and a 35% opacity disabled form; QIcon
    // picks among them by the requested size.
    for (int side : {16, 24, 32}) {
        icon.addPixmap(ShapePixmap(which, side, 1.0, false), QIcon::Normal);
        icon.addPixmap(ShapePixmap(which, side, 1.0, true), QIcon::Disabled);
    }
    return icon;
}

} // namespace pictavo
