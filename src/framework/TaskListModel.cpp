/*
 * Presents a module's file list as a six-column table with one row per item; the file list keeps
 * owning the items. The row count is cached in rows_ and changes only in Refresh, which the caller
 * runs after the list changes. data looks items up by row and returns an empty value when the list
 * has no item there. Per-module texts, headers and the start-enabled check come from the ColumnSet
 * given at construction.
 */
#include "framework/TaskListModel.h"

#include "ui/UiText.h"

namespace pictavo {

CTaskListModel::CTaskListModel(CFileList& list, ColumnSet columns, QObject* parent)
    : QAbstractTableModel(parent), list_(list), columns_(std::move(columns)),
      rows_(static_cast<int>(list.Size()))
{
}

int CTaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int CTaskListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CTaskListModel::StatusText(std::int32_t status, double progress)
{
    switch (status) {
    case kStatusWaiting: return Tr("待处理");
    case kStatusFailed: return Tr("失败");
    // Every status other than waiting and failed shows the progress truncated to a whole number,
    // so 57.9 reads "57 %".
    default: return QStringLiteral("%1 %").arg(static_cast<int>(progress));
    }
}

QString CTaskListModel::FailureTip(const CFileItemBase& item)
{
    // The translated template is filled with replace, which substitutes every occurrence of each
    // marker.
    return Tr("错误代码：%d\r\n错误信息：%s")
        .replace(QLatin1String("%d"), QString::number(item.errorCode.load()))
        .replace(QLatin1String("%s"), TrStored(item.ErrorText()));
}

QVariant CTaskListModel::data(const QModelIndex& index, int role) const
{
    const CFileItemBase* item = index.isValid() ? Item(index.row()) : nullptr;
    if (!item)
        return {};
    const int column = index.column();
    if (column == ColStatus) {
        // ReadState returns status, phase and progress as one copy, so the fields used within one
        // call agree with each other.
        const CFileItemBase::State state = item->ReadState();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return StatusText(state.status, state.progress);
        // Only failed rows carry a tooltip on the status cell.
        case Qt::ToolTipRole: return state.status == kStatusFailed ? FailureTip(*item) : QVariant();
        case StatusRole: return state.status;
        case PhaseRole: return state.phase;
        case ProgressRole: return static_cast<int>(state.progress);
        default: return {};
        }
    }
    if (column == ColPageSelection)
        return SelectionData(*item, index.row(), role);
    if (column == ColActions)
        return ActionsData(role);
    // Name, size and pages answer only the display, tooltip and accessible-text roles.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
    case ColName: return FromUtf8(role == Qt::ToolTipRole ? item->sourcePath : item->fileName);
    case ColSize: return role == Qt::ToolTipRole ? QVariant() : FromUtf8(item->sizeText);
    // Without a texts function, the pages cell is empty.
    case ColPages: return columns_.texts && role != Qt::ToolTipRole ? columns_.texts(*item).pageCount : QVariant();
    default: return {};
    }
}

QVariant CTaskListModel::SelectionData(const CFileItemBase& item, int row, int role) const
{
    // The delegate reads this role to choose between drawing move buttons and a text button.
    if (role == SelectionCellRole)
        return static_cast<int>(columns_.selectionCell);
    if (columns_.selectionCell != ColumnSet::Cell::MoveButtons) {
        const bool text = role == Qt::DisplayRole || role == Qt::AccessibleTextRole;
        return text && columns_.texts ? columns_.texts(item).selection : QVariant();
    }
    // A converting row stays where the worker expects it.
    const bool idle = item.ReadState().status != kStatusConverting;
    switch (role) {
    case Qt::AccessibleTextRole: return Tr("上移") + QLatin1Char(' ') + Tr("下移");
    // Row 0 cannot move up and the last row cannot move down. With 3 rows, row 2 gives 2 + 1 < 3,
    // which is false.
    case MoveUpEnabledRole: return idle && row > 0;
    case MoveDownEnabledRole: return idle && row + 1 < rows_;
    default: return {};
    }
}

QVariant CTaskListModel::ActionsData(int role) const
{
    switch (role) {
    case Qt::AccessibleTextRole:
        // The row buttons are drawn, not widgets: their tips are read out as the cell's text.
        return Tr("开始转换") + QLatin1Char(' ') + Tr("打开输出文件目录") + QLatin1Char(' ') + Tr("移除文件");
    // An unset rowStartEnabled leaves start always enabled.
    case StartEnabledRole: return !columns_.rowStartEnabled || columns_.rowStartEnabled();
    default: return {};
    }
}

QString CTaskListModel::NameHeader() const
{
    // With 5 rows, for example, "5" replaces the %d in the translated header.
    return rows_ == 0 ? Tr("文件名称") : Tr("文件名称（%d）").replace(QLatin1String("%d"), QString::number(rows_));
}

QVariant CTaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Headers are stored untranslated and pass through Tr on return; the name column is built by
    // NameHeader instead, so it carries the row count.
    const char* const headers[ColumnCount] = {"文件名称", columns_.sizeHeader, columns_.pagesHeader,
                                              columns_.selectionHeader, "状态", "操作"};
    if (section == ColName)
        return NameHeader();
    return section >= 0 && section < ColumnCount ? Tr(headers[section]) : QVariant();
}

void CTaskListModel::Refresh()
{
    const int size = static_cast<int>(list_.Size());
    // A changed size resets the whole model, because nothing records which rows changed. The name
    // header is then announced as changed, since its count changed.
    if (size != rows_) {
        beginResetModel();
        rows_ = size;
        endResetModel();
        emit headerDataChanged(Qt::Horizontal, ColName, ColName);
        return;
    }
    // With an unchanged size, every cell is marked changed; an empty list has no cells to mark.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
}

} // namespace pictavo
