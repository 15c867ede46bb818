#pragma once
// Draws the image list's status cell (icon, text, progress bar in the row state's colour)
// and the three row buttons (start/cancel/run again, open location, remove), reports their
// clicks and shows their tips.
#include <QStyledItemDelegate>

namespace pictavo {

class CiListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { None, Start, OpenDir, Remove };
    static constexpr int kButtonSide = 24;

    explicit CiListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static QRect ButtonRect(Button button, const QRect& cell);
    // The button of the actions cell under `pos`.
    static Button ButtonAt(const QModelIndex& index, const QRect& cell, const QPoint& pos);
    // The button's tip; the start button's follows the row's action (translated).
    static QString Tip(Button button, int action);

signals:
    void buttonClicked(int row, pictavo::CiListDelegate::Button button);

private:
    void PaintStatus(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintButtons(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace pictavo
