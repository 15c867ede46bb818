#pragma once
// Draws the task list's status cell (text, icon, progress bar) and the row buttons of the
// actions column (start/cancel/re-run, open output, remove), the page-selection button or
// the two move buttons, and reports clicks on enabled buttons. The buttons carry their tips.
#include <QStyledItemDelegate>

namespace pictavo {

class CTaskListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Action { None, Start, OpenOutput, Remove, SelectPages, MoveUp, MoveDown };
    static constexpr int kMoveSide = 20;
    static constexpr int kButtonSide = 24;

    explicit CTaskListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The button of a cell under `pos` (cell coordinates of `rect`), enabled or not.
    static Action ActionAt(const QModelIndex& index, const QRect& rect, const QPoint& pos);
    // Whether a row's button takes clicks (the model's enabled roles).
    static bool IsEnabled(const QModelIndex& index, Action action);
    // The area of a button within the cell.
    static QRect ButtonRect(Action action, const QRect& cell);
    // The tip of a button ("开始转换", "打开输出文件目录", "移除文件", "上移", "下移"; translated).
    static QString Tip(Action action);

private:
    void PaintActions(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintMoveButtons(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    void actionClicked(int row, pictavo::CTaskListDelegate::Action action);
};

} // namespace pictavo
