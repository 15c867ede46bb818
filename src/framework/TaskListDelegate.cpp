/*
 * Paints the task list's hand-drawn cells and turns clicks and hover tips over them into actions.
 * Every button's geometry comes from ButtonRect alone, so paint, the hit test in ActionAt and the
 * drawn icons agree on where each button is. Which buttons a cell has depends on its column, on
 * the model's selection cell kind and on whether the page-selection text is empty. Whether a
 * button is enabled comes from the model's enabled roles through IsEnabled. A left-button release
 * over an enabled button emits actionClicked with the row, and cells without buttons fall through
 * to the stock delegate.
 */
#include "framework/TaskListDelegate.h"

#include "ui/UiText.h"
#include "framework/ListCells.h"
#include "framework/MissionFileItem.h"
#include "framework/TaskListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace pictavo {
namespace {

// Picks the first action button's icon from the status cell's phase: the idle phase shows start,
// phase 1 shows stop, and every other phase shows re-run.
QIcon StartIcon(int phase)
{
    switch (phase) {
    case kPhaseIdle: return RowButtonIcon(RowIcon::Start);
    case 1: return RowButtonIcon(RowIcon::Stop);
    default: return RowButtonIcon(RowIcon::Rerun);
    }
}

// True only in the page-selection column, and only when the model reports that this column holds
// the move buttons rather than a text button.
bool HasMoveButtons(const QModelIndex& index)
{
    return index.column() == CTaskListModel::ColPageSelection &&
           index.data(CTaskListModel::SelectionCellRole).toInt() ==
               static_cast<int>(CTaskListModel::ColumnSet::Cell::MoveButtons);
}

} // namespace

CTaskListDelegate::CTaskListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Rectangles are in the same coordinates as cell and centred vertically. With kButtonSide 24, a
// cell at x 0 that is 44 high gives top 10 and puts the three action buttons at x 8, 40 and 72,
// each 8 apart.
QRect CTaskListDelegate::ButtonRect(Action action, const QRect& cell)
{
    const int top = cell.top() + (cell.height() - kButtonSide) / 2;
    switch (action) {
    case Action::Start: return QRect(cell.left() + 8, top, kButtonSide, kButtonSide);
    case Action::OpenOutput: return QRect(cell.left() + 8 + (kButtonSide + 8), top, kButtonSide, kButtonSide);
    case Action::Remove: return QRect(cell.left() + 8 + 2 * (kButtonSide + 8), top, kButtonSide, kButtonSide);
    // The page-selection button fills the cell, less 4 pixels on each side and 8 at top and
    // bottom.
    case Action::SelectPages: return cell.adjusted(4, 8, -4, -8);
    case Action::MoveUp:
    case Action::MoveDown: {
        // Two small buttons side by side in the middle of the cell.
        const int left = cell.left() + (cell.width() - 2 * kMoveSide - 6) / 2;
        // For example, a 100-wide cell gives left = (100 - 40 - 6) / 2 = 27, so up sits at x 27
        // and down at x 53. Both sit at y 12 in a 44-high cell.
        const int x = action == Action::MoveUp ? left : left + kMoveSide + 6;
        return QRect(x, cell.top() + (cell.height() - kMoveSide) / 2, kMoveSide, kMoveSide);
    }
    // None and any other action get an empty rectangle, which contains no point.
    default: return {};
    }
}

// Checks in the same order as paint decides what to draw: move buttons first, then a non-empty
// selection button, then the actions column. A cell with move buttons never reports SelectPages,
// even when it has text.
CTaskListDelegate::Action CTaskListDelegate::ActionAt(const QModelIndex& index, const QRect& rect, const QPoint& pos)
{
    if (HasMoveButtons(index)) {
        for (Action action : {Action::MoveUp, Action::MoveDown})
            if (ButtonRect(action, rect).contains(pos))
                return action;
        return Action::None;
    }
    // A page-selection cell with empty text has no button, so a point there gives None.
    if (index.column() == CTaskListModel::ColPageSelection && !index.data().toString().isEmpty())
        return ButtonRect(Action::SelectPages, rect).contains(pos) ? Action::SelectPages : Action::None;
    if (index.column() != CTaskListModel::ColActions)
        return Action::None;
    for (Action action : {Action::Start, Action::OpenOutput, Action::Remove})
        if (ButtonRect(action, rect).contains(pos))
            return action;
    return Action::None;
}

// Start follows the actions cell's StartEnabledRole and the move buttons follow the page-selection
// cell's roles. These are read from siblings, so an index in any column works. None is never
// enabled, and every other button always is.
bool CTaskListDelegate::IsEnabled(const QModelIndex& index, Action action)
{
    switch (action) {
    case Action::None: return false;
    case Action::Start: return index.siblingAtColumn(CTaskListModel::ColActions).data(CTaskListModel::StartEnabledRole).toBool();
    case Action::MoveUp:
    case Action::MoveDown:
        return index.siblingAtColumn(CTaskListModel::ColPageSelection)
            .data(action == Action::MoveUp ? CTaskListModel::MoveUpEnabledRole : CTaskListModel::MoveDownEnabledRole)
            .toBool();
    default: return true;
    }
}

// Actions without a tip, such as SelectPages and None, return an empty string. helpEvent takes
// that as the cue to let the base delegate show the model's tooltip.
QString CTaskListDelegate::Tip(Action action)
{
    switch (action) {
    case Action::Start: return Tr("开始转换");
    case Action::OpenOutput: return Tr("打开输出文件目录");
    case Action::Remove: return Tr("移除文件");
    case Action::MoveUp: return Tr("上移");
    case Action::MoveDown: return Tr("下移");
    default: return {};
    }
}

void CTaskListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Falls back to the application style when the option carries no widget.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const bool selectionButton = index.column() == CTaskListModel::ColPageSelection && !index.data().toString().isEmpty();
    const bool handPainted = index.column() == CTaskListModel::ColStatus || index.column() == CTaskListModel::ColActions ||
                             HasMoveButtons(index) || selectionButton;
    // Only hand-drawn cells get their background here; the others get theirs from the base
    // delegate's paint.
    if (handPainted)
        PaintCellBackground(painter, option, index);
    if (index.column() == CTaskListModel::ColStatus) {
        const int status = index.data(CTaskListModel::StatusRole).toInt();
        const QColor colours[] = {QColor(0x17, 0x79, 0xE2), QColor(0x33, 0x33, 0x33), QColor(0x08, 0xAF, 0x62),
                                  QColor(0xF7, 0x38, 0x38)};
        StatusCell cell;
        cell.text = index.data().toString();
        // A status outside 0 to 3 is clamped to the first or last colour, so the array is never
        // read out of bounds.
        cell.colour = colours[std::clamp(status, 0, 3)];
        cell.mark = status == kStatusSucceeded ? CellMark::Succeeded : status == kStatusFailed ? CellMark::Failed : CellMark::None;
        // A waiting row gets progress -1, and every other status takes the model's progress value.
        cell.progress = status == kStatusWaiting ? -1 : index.data(CTaskListModel::ProgressRole).toInt();
        PaintStatusCell(painter, option, cell);
        return;
    }
    if (index.column() == CTaskListModel::ColActions) {
        PaintActions(painter, option, index);
        return;
    }
    if (HasMoveButtons(index)) {
        PaintMoveButtons(painter, option, index);
        return;
    }
    if (selectionButton) {
        QStyleOptionButton button;
        button.rect = ButtonRect(Action::SelectPages, option.rect);
        // The label is elided in the middle to fit the button's width less 8 pixels.
        button.text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, button.rect.width() - 8);
        button.state = QStyle::State_Enabled;
        style->drawControl(QStyle::CE_PushButton, &button, painter);
        return;
    }
    // Long names keep their ends ("…_v17.pdf"), as in the picture list.
    QStyleOptionViewItem copy = option;
    copy.textElideMode = Qt::ElideMiddle;
    QStyledItemDelegate::paint(painter, copy, index);
}

void CTaskListDelegate::PaintActions(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // The phase is read from the status column, although the buttons sit in the actions column.
    const int phase = index.siblingAtColumn(CTaskListModel::ColStatus).data(CTaskListModel::PhaseRole).toInt();
    const QIcon icons[] = {StartIcon(phase), RowButtonIcon(RowIcon::OpenFolder), RowButtonIcon(RowIcon::Remove)};
    int i = 0;
    for (Action action : {Action::Start, Action::OpenOutput, Action::Remove}) {
        const QIcon::Mode mode = IsEnabled(index, action) ? QIcon::Normal : QIcon::Disabled;
        // Each icon is drawn 3 pixels inside its button rectangle. It uses disabled mode when
        // IsEnabled refuses clicks, so a disabled button is still shown.
        icons[i++].paint(painter, ButtonRect(action, option.rect).adjusted(3, 3, -3, -3), Qt::AlignCenter, mode);
    }
}

void CTaskListDelegate::PaintMoveButtons(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    for (Action action : {Action::MoveUp, Action::MoveDown}) {
        QStyleOptionButton button;
        button.rect = ButtonRect(action, option.rect);
        // A disabled move button gets no state flags, so the style draws it without State_Enabled.
        button.state = IsEnabled(index, action) ? QStyle::State_Enabled : QStyle::State_None;
        button.icon = RowButtonIcon(action == Action::MoveUp ? RowIcon::Up : RowIcon::Down);
        // The icon is 6 pixels smaller than its 20-pixel button.
        button.iconSize = QSize(kMoveSide - 6, kMoveSide - 6);
        style->drawControl(QStyle::CE_PushButton, &button, painter);
    }
}

QSize CTaskListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row is 44 pixels high whatever its content, which the vertical centring in ButtonRect
    // is measured against; the width comes from the base delegate.
    size.setHeight(44);
    return size;
}

bool CTaskListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Only releases are handled here; presses and other events go to the base delegate.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Action action = ActionAt(index, option.rect, mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && action != Action::None) {
            // A disabled button swallows its click.
            if (IsEnabled(index, action))
                emit actionClicked(index.row(), action);
            // Returning true for any button, enabled or not, keeps the base delegate from acting
            // on the release.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CTaskListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        // The tooltip position is tested against the cell rectangle, just as the click path tests
        // the mouse position.
        const QString tip = Tip(ActionAt(index, option.rect, event->pos()));
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    // Outside a button, the base delegate shows the model's ToolTipRole, such as a failed row's
    // error text.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace pictavo
