#pragma once
// What the two task lists (PDF modules and pictures) draw alike in their hand-painted cells.
#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace pictavo {

// The row's background (selection, hover) under a cell painted by hand, as every other cell
// of the row gets it.
void PaintCellBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

enum class CellMark { None, Succeeded, Failed };

struct StatusCell {
    QString text;
    QColor colour;
    CellMark mark = CellMark::None;
    int progress = -1; // 0..100 draws the bar under the text; -1 none
};

// The status cell: the mark on the line of its text, the bar below both.
void PaintStatusCell(QPainter* painter, const QStyleOptionViewItem& option, const StatusCell& cell);
// Where PaintStatusCell puts the mark and the text (for tests).
QRect StatusMarkRect(const QRect& cellRect, bool withBar);
QRect StatusTextRect(const QRect& cellRect, bool withBar);

// The rows' flat button icons, drawn in the program's colours.
enum class RowIcon { Start, Stop, Rerun, OpenFolder, Remove, Up, Down };
QIcon RowButtonIcon(RowIcon which);

} // namespace pictavo
