#pragma once
// The task list's model over a module's file list: one row per item; the status cell reads
// status, phase and progress together under the item's lock.
#include "framework/FileList.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>

namespace pictavo {

class CTaskListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColName, ColSize, ColPages, ColPageSelection, ColStatus, ColActions, ColumnCount };
    // Extra roles of the status cell.
    enum Role { PhaseRole = Qt::UserRole + 1, ProgressRole, StatusRole };

    // `pageText` gives the page columns of a row (its page count and selection summary);
    // empty for lists without pages.
    struct PageTexts {
        QString pageCount;
        QString selection;
    };
    using PageTextFn = std::function<PageTexts(const CFileItemBase& item)>;

    explicit CTaskListModel(CFileList& list, PageTextFn pageText = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The first header column: "文件名称（%d）", or "文件名称" for an empty list (translated).
    QString NameHeader() const;
    // The list changed size: rows are rebuilt. Otherwise the visible cells are redrawn.
    void Refresh();
    CFileItemBase* Item(int row) const { return list_.At(static_cast<std::size_t>(row)); }

    // The status cell's text for a state; the failure tooltip of an item.
    static QString StatusText(std::int32_t status, double progress);
    static QString FailureTip(const CFileItemBase& item);

private:
    CFileList& list_;
    PageTextFn pageText_;
    int rows_ = 0;
};

} // namespace pictavo
