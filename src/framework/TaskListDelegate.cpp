#include "framework/TaskListDelegate.h"

#include "app/UiText.h"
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

QIcon StartIcon(int phase)
{
    QStyle* style = QApplication::style();
    switch (phase) {
    case kPhaseIdle: return style->standardIcon(QStyle::SP_MediaPlay);
    case 1: return style->standardIcon(QStyle::SP_MediaStop);
    default: return style->standardIcon(QStyle::SP_BrowserReload);
    }
}

} // namespace

CTaskListDelegate::CTaskListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect CTaskListDelegate::ButtonRect(Action action, const QRect& cell)
{
    const int top = cell.top() + (cell.height() - kButtonSide) / 2;
    switch (action) {
    case Action::Start: return QRect(cell.left() + 8, top, kButtonSide, kButtonSide);
    case Action::OpenOutput: return QRect(cell.left() + 8 + (kButtonSide + 8), top, kButtonSide, kButtonSide);
    case Action::Remove: return QRect(cell.left() + 8 + 2 * (kButtonSide + 8), top, kButtonSide, kButtonSide);
    case Action::SelectPages: return cell.adjusted(4, 8, -4, -8);
    default: return {};
    }
}

CTaskListDelegate::Action CTaskListDelegate::ActionAt(const QModelIndex& index, const QRect& rect, const QPoint& pos)
{
    if (index.column() == CTaskListModel::ColPageSelection && !index.data().toString().isEmpty())
        return ButtonRect(Action::SelectPages, rect).contains(pos) ? Action::SelectPages : Action::None;
    if (index.column() != CTaskListModel::ColActions)
        return Action::None;
    for (Action action : {Action::Start, Action::OpenOutput, Action::Remove})
        if (ButtonRect(action, rect).contains(pos))
            return action;
    return Action::None;
}

QString CTaskListDelegate::Tip(Action action)
{
    switch (action) {
    case Action::Start: return Tr("开始转换");
    case Action::OpenOutput: return Tr("打开输出文件目录");
    case Action::Remove: return Tr("移除文件");
    default: return {};
    }
}

void CTaskListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    if (index.column() == CTaskListModel::ColStatus) {
        const int status = index.data(CTaskListModel::StatusRole).toInt();
        const QRect cell = option.rect.adjusted(6, 0, -6, 0);
        QRect textRect = cell;
        if (status == kStatusSucceeded || status == kStatusFailed) {
            const QIcon icon = style->standardIcon(status == kStatusSucceeded ? QStyle::SP_DialogApplyButton
                                                                              : QStyle::SP_MessageBoxCritical);
            icon.paint(painter, QRect(cell.left(), cell.top() + 4, 14, 14));
        }
        if (status != kStatusWaiting) {
            QStyleOptionProgressBar bar;
            bar.rect = QRect(cell.left(), cell.bottom() - 10, cell.width(), 6);
            bar.minimum = 0;
            bar.maximum = 100;
            bar.progress = index.data(CTaskListModel::ProgressRole).toInt();
            bar.textVisible = false;
            style->drawControl(QStyle::CE_ProgressBar, &bar, painter);
            textRect = QRect(cell.left() + 18, cell.top(), cell.width() - 18, cell.height() - 12);
        }
        const QColor colours[] = {QColor(0x17, 0x79, 0xE2), QColor(0x33, 0x33, 0x33), QColor(0x08, 0xAF, 0x62),
                                  QColor(0xF7, 0x38, 0x38)};
        painter->save();
        painter->setPen(colours[std::clamp(status, 0, 3)]);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        painter->restore();
        return;
    }
    if (index.column() == CTaskListModel::ColActions) {
        const QIcon icons[] = {StartIcon(index.siblingAtColumn(CTaskListModel::ColStatus)
                                             .data(CTaskListModel::PhaseRole)
                                             .toInt()),
                               style->standardIcon(QStyle::SP_DirOpenIcon), style->standardIcon(QStyle::SP_TrashIcon)};
        int i = 0;
        for (Action action : {Action::Start, Action::OpenOutput, Action::Remove})
            icons[i++].paint(painter, ButtonRect(action, option.rect).adjusted(3, 3, -3, -3));
        return;
    }
    if (index.column() == CTaskListModel::ColPageSelection && !index.data().toString().isEmpty()) {
        QStyleOptionButton button;
        button.rect = ButtonRect(Action::SelectPages, option.rect);
        button.text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, button.rect.width() - 8);
        button.state = QStyle::State_Enabled;
        style->drawControl(QStyle::CE_PushButton, &button, painter);
        return;
    }
    QStyleOptionViewItem copy = option;
    copy.textElideMode = Qt::ElideRight;
    QStyledItemDelegate::paint(painter, copy, index);
}

QSize CTaskListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(44);
    return size;
}

bool CTaskListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Action action = ActionAt(index, option.rect, mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && action != Action::None) {
            emit actionClicked(index.row(), action);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CTaskListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = Tip(ActionAt(index, option.rect, event->pos()));
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace pictavo
