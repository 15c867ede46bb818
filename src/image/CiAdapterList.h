#pragma once
// The image list's model: one row per picture of the controller's list, drawn from a copy
// taken at each refresh. A copy shares the row's progress cell, so progress is always live.
#include "image/CiImageItem.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

namespace pictavo {

class CiAdapterList : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColName, ColSize, ColResultSize, ColDimension, ColStatus, ColActions, ColumnCount };
    // The status cell's row state and progress; the actions cell's start-button action.
    enum Role { StateRole = Qt::UserRole + 1, ProgressRole, ActionRole };

    using RowSource = std::function<std::vector<CiImageItem>()>;
    explicit CiAdapterList(RowSource rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes a fresh copy of the rows: a changed list rebuilds, else the cells are redrawn.
    void Refresh();
    const CiImageItem* Row(int row) const;

    // "待处理", "%d %", "失败" (translated) for a row state and its progress.
    static QString StatusText(int state, int progress);
    // "错误代码：%d\r\n错误信息：%s" of a failed row.
    static QString FailureTip(const CiImageItem& row);

private:
    QVariant StatusData(const CiImageItem& row, int role) const;
    QVariant TextData(const CiImageItem& row, int column, int role) const;

    RowSource source_;
    std::vector<CiImageItem> rows_;
};

} // namespace pictavo
