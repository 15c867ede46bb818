#pragma once
// The task list's model over a module's file list: one row per item; the status cell reads
// status, phase and progress together under the item's lock.
#include "framework/FileList.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>

namespace pictavo {

// The texts of a row's two module columns (for PDF to image: its page count and the page
// selection's summary).
struct TaskListPageTexts {
    using Fn = std::function<TaskListPageTexts(const CFileItemBase& item)>;
    QString pageCount;
    QString selection;
};

// What differs between the modules' lists: the headers (untranslated) of the size column and
// the two module columns, what the second module column's cell holds, the texts, and whether
// the rows' start buttons take clicks now (unset: always).
struct TaskListColumns {
    enum class Cell { TextButton, MoveButtons, Hidden };
    const char* sizeHeader = "大小";
    const char* pagesHeader = "总页数";
    const char* selectionHeader = "页码选择";
    Cell selectionCell = Cell::TextButton;
    TaskListPageTexts::Fn texts;
    std::function<bool()> rowStartEnabled;
};

class CTaskListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColName, ColSize, ColPages, ColPageSelection, ColStatus, ColActions, ColumnCount };
    // Extra roles: the status cell's state; whether a row button takes clicks (start in the
    // actions cell, the move buttons in the second module column); what that column holds.
    enum Role {
        PhaseRole = Qt::UserRole + 1,
        ProgressRole,
        StatusRole,
        StartEnabledRole,
        MoveUpEnabledRole,
        MoveDownEnabledRole,
        SelectionCellRole
    };

    using PageTexts = TaskListPageTexts;
    using PageTextFn = TaskListPageTexts::Fn;
    using ColumnSet = TaskListColumns;

    explicit CTaskListModel(CFileList& list, ColumnSet columns = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The first header column: "文件名称（%d）", or "文件名称" for an empty list (translated).
    QString NameHeader() const;
    // The list changed size: rows are rebuilt. Otherwise the visible cells are redrawn.
    void Refresh();
    CFileItemBase* Item(int row) const { return list_.At(static_cast<std::size_t>(row)); }
    const ColumnSet& Columns() const { return columns_; }

    // The status cell's text for a state; the failure tooltip of an item.
    static QString StatusText(std::int32_t status, double progress);
    static QString FailureTip(const CFileItemBase& item);

private:
    QVariant SelectionData(const CFileItemBase& item, int row, int role) const;
    QVariant ActionsData(int role) const;

    CFileList& list_;
    ColumnSet columns_;
    int rows_ = 0;
};

} // namespace pictavo
