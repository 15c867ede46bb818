/*
 * A Qt table model over a copy of the controller's image rows: the constructor and Refresh pull
 * that copy from the RowSource. data sends the status column to StatusData, the actions column to
 * its roles, and every other column to TextData. The progress shown comes from the row's shared
 * atomic cell, so it moves between refreshes. Refresh chooses between a full model reset and a
 * redraw of every cell, depending on whether the row order changed.
 */
#include "image/CiAdapterList.h"

#include "ui/UiText.h"
#include "image/ImgTasks.h"

namespace pictavo {

CiAdapterList::CiAdapterList(RowSource rows, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(rows)), rows_(source_())
{
}

int CiAdapterList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CiAdapterList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const CiImageItem* CiAdapterList::Row(int row) const
{
    // Returns null for an index outside the current copy, so a view holding a stale index gets no
    // data instead of reading past the end.
    return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

QString CiAdapterList::StatusText(int state, int progress)
{
    switch (state) {
    case kRowPending: return Tr("待处理");
    case kRowFailed: return Tr("失败");
    // Any state other than pending or failed shows its percent, for example "37 %"; a done row
    // reaches this with progress 100.
    default: return QStringLiteral("%1 %").arg(progress);
    }
}

QString CiAdapterList::FailureTip(const CiImageItem& row)
{
    // Uses replace rather than arg, and fills %d before %s, so any "%" inside the stored error
    // text is left as it is. A translation must keep both tokens.
    return Tr("错误代码：%d\r\n错误信息：%s")
        .replace(QLatin1String("%d"), QString::number(row.errorCode))
        .replace(QLatin1String("%s"), TrStored(row.errorText));
}

QVariant CiAdapterList::data(const QModelIndex& index, int role) const
{
    const CiImageItem* row = index.isValid() ? Row(index.row()) : nullptr;
    if (!row)
        return {};
    switch (index.column()) {
    case ColStatus: return StatusData(*row, role);
    case ColActions:
        if (role == ActionRole)
            return row->action;
        // The row buttons are drawn, not widgets: their tips are read out as the cell's text.
        return role == Qt::AccessibleTextRole ? Tr("开始转换") + QLatin1Char(' ') + Tr("打开输出文件目录") +
                                                    QLatin1Char(' ') + Tr("移除文件")
                                              : QVariant();
    default: return TextData(*row, index.column(), role);
    }
}

QVariant CiAdapterList::StatusData(const CiImageItem& row, int role) const
{
    // A done row reads as 100 whatever its progress cell last held.
    const int progress = row.state == kRowDone ? 100 : row.progress->load();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return StatusText(row.state, progress);
    case Qt::ToolTipRole: return row.state == kRowFailed ? FailureTip(row) : QVariant();
    case StateRole: return row.state;
    // A failed row fills its bar to 100 while its text still reads as failed.
    case ProgressRole: return row.state == kRowFailed ? 100 : progress;
    default: return {};
    }
}

QVariant CiAdapterList::TextData(const CiImageItem& row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
    // The cell shows the file name; its tooltip shows the full path.
    case ColName: return FromUtf8(role == Qt::ToolTipRole ? row.path : row.name);
    case ColSize: return FromUtf8(row.sizeText);
    case ColResultSize:
        // Once a target path is known, the tooltip names it. Otherwise the tooltip repeats the
        // cell text, which is the size only for a done row and " --" for every other state.
        if (role == Qt::ToolTipRole && !row.targetPath.empty())
            return FromUtf8(row.targetPath);
        return row.state == kRowDone ? FromUtf8(AnalysisSizeText(row.resultSize)) : QStringLiteral(" --");
    case ColDimension: return FromUtf8(row.dimensionText);
    default: return {};
    }
}

QVariant CiAdapterList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    // The header order must match the Column enum, since `section` indexes this array directly.
    const char* const headers[ColumnCount] = {"文件名称", "原文件大小", "压缩后大小", "分辨率", "状态", "操作"};
    return Tr(headers[section]);
}

// Rows are compared by path and position. For example, [a,b] refreshed to [a,b] only emits
// dataChanged over all cells, which keeps the view's selection. [a,b] becoming [b,a] or [a] resets
// the whole model.
void CiAdapterList::Refresh()
{
    std::vector<CiImageItem> rows = source_();
    bool same = rows.size() == rows_.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i].path == rows_[i].path;
    if (!same) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

} // namespace pictavo
