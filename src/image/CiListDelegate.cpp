/*
 * Paints and handles the image list's status and actions columns. The status column draws through
 * PaintStatusCell, with colour, mark and progress taken from the row's state. The actions column
 * draws three icon buttons at positions from ButtonRect; other columns paint as usual but elide in
 * the middle. Clicks and tooltips find their button with ButtonAt, which uses the same ButtonRect
 * geometry as painting, so what is drawn is what responds.
 */
#include "image/CiListDelegate.h"

#include "ui/UiText.h"
#include "framework/ListCells.h"
#include "image/CiAdapterList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace pictavo {
namespace {

// The order matches slots 0, 1 and 2 in ButtonRect and the icons array in PaintButtons.
constexpr CiListDelegate::Button kButtons[] = {CiListDelegate::Button::Start, CiListDelegate::Button::OpenDir,
                                               CiListDelegate::Button::Remove};

// States other than pending, done and failed, such as the converting ones, fall to the default
// colour.
QColor StateColour(int state)
{
    switch (state) {
    case kRowPending: return QColor(0x17, 0x79, 0xE2);
    case kRowDone: return QColor(0x08, 0xAF, 0x62);
    case kRowFailed: return QColor(0xF7, 0x38, 0x38);
    default: return QColor(0x33, 0x33, 0x33);
    }
}

QIcon StartIcon(int action)
{
    switch (action) {
    case kRowActionStart: return RowButtonIcon(RowIcon::Start);
    case kRowActionCancel: return RowButtonIcon(RowIcon::Stop);
    // Any action other than start or cancel, including run again (-1), shows the rerun icon.
    default: return RowButtonIcon(RowIcon::Rerun);
    }
}

} // namespace

CiListDelegate::CiListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect CiListDelegate::ButtonRect(Button button, const QRect& cell)
{
    // Example: a cell with left 100, top 0 and height 44 gives top = (44-24)/2 = 10. OpenDir is
    // slot 1, so x = 100+8+1*32 = 140 and the rect is (140,10,24,24).
    const int top = cell.top() + (cell.height() - kButtonSide) / 2;
    const int slot = button == Button::Start ? 0 : button == Button::OpenDir ? 1 : 2;
    // None would compute slot 2, but it is discarded here in favour of an empty rect, which
    // contains no point.
    return button == Button::None ? QRect() : QRect(cell.left() + 8 + slot * (kButtonSide + 8), top, kButtonSide, kButtonSide);
}

CiListDelegate::Button CiListDelegate::ButtonAt(const QModelIndex& index, const QRect& cell, const QPoint& pos)
{
    if (index.column() != CiAdapterList::ColActions)
        return Button::None;
    for (Button button : kButtons)
        if (ButtonRect(button, cell).contains(pos))
            return button;
    return Button::None;
}

QString CiListDelegate::Tip(Button button, int action)
{
    switch (button) {
    case Button::Start: return action == kRowActionCancel ? Tr("取消") : Tr("开始转换");
    case Button::OpenDir: return Tr("打开输出文件目录");
    case Button::Remove: return Tr("移除文件");
    default: return {};
    }
}

void CiListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The background is painted only for the two custom columns, because the base paint draws its
    // own for the rest.
    if (index.column() == CiAdapterList::ColStatus || index.column() == CiAdapterList::ColActions)
        PaintCellBackground(painter, option, index);
    if (index.column() == CiAdapterList::ColStatus) {
        PaintStatus(painter, option, index);
        return;
    }
    if (index.column() == CiAdapterList::ColActions) {
        PaintButtons(painter, option, index);
        return;
    }
    QStyleOptionViewItem copy = option;
    copy.textElideMode = Qt::ElideMiddle;
    QStyledItemDelegate::paint(painter, copy, index);
}

void CiListDelegate::PaintStatus(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int state = index.data(CiAdapterList::StateRole).toInt();
    StatusCell cell;
    cell.text = index.data().toString();
    cell.colour = StateColour(state);
    cell.mark = state == kRowDone ? CellMark::Succeeded : state == kRowFailed ? CellMark::Failed : CellMark::None;
    // Pending rows pass -1 instead of the row's progress value.
    cell.progress = state == kRowPending ? -1 : index.data(CiAdapterList::ProgressRole).toInt();
    PaintStatusCell(painter, option, cell);
}

void CiListDelegate::PaintButtons(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QIcon icons[] = {StartIcon(index.data(CiAdapterList::ActionRole).toInt()), RowButtonIcon(RowIcon::OpenFolder),
                           RowButtonIcon(RowIcon::Remove)};
    for (int i = 0; i < 3; ++i)
        icons[i].paint(painter, ButtonRect(kButtons[i], option.rect).adjusted(3, 3, -3, -3));
}

QSize CiListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height is fixed at 44 whatever the base hint gives.
    size.setHeight(44);
    return size;
}

bool CiListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // Acts on release, not press. Right clicks and clicks off a button fall through to the base
    // handler.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Button button = ButtonAt(index, option.rect, mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && button != Button::None) {
            emit buttonClicked(index.row(), button);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CiListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = Tip(ButtonAt(index, option.rect, event->pos()), index.data(CiAdapterList::ActionRole).toInt());
        // An empty tip means no button is under the cursor, so the base tooltip handling applies.
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace pictavo
