#include "image/CiListDelegate.h"

#include "app/UiText.h"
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

constexpr CiListDelegate::Button kButtons[] = {CiListDelegate::Button::Start, CiListDelegate::Button::OpenDir,
                                               CiListDelegate::Button::Remove};

QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QColor StateColour(int state)
{
    switch (state) {
    case kRowPending: return QColor(0x17, 0x79, 0xE2);
    case kRowDone: return QColor(0x08, 0xAF, 0x62);
    case kRowFailed: return QColor(0xF7, 0x38, 0x38);
    default: return QColor(0x33, 0x33, 0x33);
    }
}

QIcon StartIcon(QStyle* style, int action)
{
    switch (action) {
    case kRowActionStart: return style->standardIcon(QStyle::SP_MediaPlay);
    case kRowActionCancel: return style->standardIcon(QStyle::SP_MediaStop);
    default: return style->standardIcon(QStyle::SP_BrowserReload);
    }
}

} // namespace

CiListDelegate::CiListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect CiListDelegate::ButtonRect(Button button, const QRect& cell)
{
    const int top = cell.top() + (cell.height() - kButtonSide) / 2;
    const int slot = button == Button::Start ? 0 : button == Button::OpenDir ? 1 : 2;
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
    QStyle* style = StyleOf(option);
    const int state = index.data(CiAdapterList::StateRole).toInt();
    const QRect cell = option.rect.adjusted(6, 0, -6, 0);
    QRect textRect = cell;
    if (state == kRowDone || state == kRowFailed) {
        const QIcon icon = style->standardIcon(state == kRowDone ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical);
        icon.paint(painter, QRect(cell.left(), cell.top() + 4, 14, 14));
    }
    if (state != kRowPending) {
        QStyleOptionProgressBar bar;
        bar.rect = QRect(cell.left(), cell.bottom() - 10, cell.width(), 6);
        bar.maximum = 100;
        bar.progress = index.data(CiAdapterList::ProgressRole).toInt();
        bar.palette.setColor(QPalette::Highlight, StateColour(state));
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter);
        textRect = QRect(cell.left() + 18, cell.top(), cell.width() - 18, cell.height() - 12);
    }
    painter->save();
    painter->setPen(StateColour(state));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    painter->restore();
}

void CiListDelegate::PaintButtons(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyle* style = StyleOf(option);
    const QIcon icons[] = {StartIcon(style, index.data(CiAdapterList::ActionRole).toInt()),
                           style->standardIcon(QStyle::SP_DirOpenIcon), style->standardIcon(QStyle::SP_TrashIcon)};
    for (int i = 0; i < 3; ++i)
        icons[i].paint(painter, ButtonRect(kButtons[i], option.rect).adjusted(3, 3, -3, -3));
}

QSize CiListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(44);
    return size;
}

bool CiListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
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
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace pictavo
