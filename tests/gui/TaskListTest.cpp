// The task list model: the status cell by state, the failure tooltip, the header count and a
// full list drawn by a view.
#include "framework/PdfPanelCommon.h"
#include "framework/TaskListDelegate.h"
#include "framework/TaskListModel.h"
#include "pdf2image/CPDF2ImageFileItem.h"

#include <QTableView>
#include <QtTest>

using namespace pictavo;

namespace {

CFileList MakeList()
{
    return CFileList({"pdf"}, [](const std::string& path, Rejection& rejection) {
        return MakePDF2ImageItem(path, rejection, [](const std::string&) { return 3; });
    });
}

std::string PathOf(int i)
{
    return "/nonexistent/file" + std::to_string(i) + ".pdf";
}

} // namespace

class TaskListTest : public QObject {
    Q_OBJECT

private slots:
    // The bottom line counts done rows (not converting) of all rows once one has started;
    // waiting rows count as 0, a failed row as 100.
    void overallProgressLine()
    {
        // One table row: the status and progress written straight into a list item before the line
        // is computed.
        struct Row {
            std::int32_t status;
            double progress;
        };
        // Worked numbers for the first case: progress 0+0+100+40.9 = 140.9 over 4 rows gives 35.2,
        // shown as 35, and only the one succeeded row counts as done, so 1/4. The second case
        // gives 200/3 = 66.7, which is cut to 66, not rounded up.
        const struct {
            std::vector<Row> rows;
            int percent;
            QString text;
        } cases[] = {
            {{{kStatusWaiting, 0}, {kStatusWaiting, 0}, {kStatusSucceeded, 100}, {kStatusConverting, 40.9}},
             35,
             QStringLiteral("35% 1/4")},
            // a finished batch with new files added: not all done
            {{{kStatusSucceeded, 100}, {kStatusSucceeded, 100}, {kStatusWaiting, 0}}, 66, QStringLiteral("66% 2/3")},
            {{{kStatusWaiting, 0}, {kStatusWaiting, 0}}, 0, QStringLiteral("无转换任务")},
            {{}, 0, QStringLiteral("无转换任务")},
            {{{kStatusFailed, 10}, {kStatusConverting, 50}}, 75, QStringLiteral("75% 1/2")},
            {{{kStatusSucceeded, 100}, {kStatusFailed, 0}}, 100, QStringLiteral("100% 2/2")},
        };
        // Each case gets a fresh list, so rows from one case never carry over into the next.
        for (const auto& c : cases) {
            CFileList list = MakeList();
            Rejection rejection;
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                // The paths do not exist on disk, yet Add is still expected to accept them.
                QVERIFY(list.Add(PathOf(static_cast<int>(i)), rejection));
                list.At(i)->status = c.rows[i].status;
                list.At(i)->progress = c.rows[i].progress;
            }
            // The last two cases show a failed row counting as done: 100 + 50 over 2 rows gives 75
            // at 1/2, and a failed row with 0 progress still counts as 100, giving 100% 2/2.
            const OverallProgress line = ComputeOverallProgress(list.Items());
            QCOMPARE(line.percent, c.percent);
            QCOMPARE(line.Text(), c.text);
        }
    }

    // Each of the four rows takes one case by index, so the cases array and both loops must stay
    // at the same length.
    void statusCellByState()
    {
        CFileList list = MakeList();
        Rejection rejection;
        struct Case {
            std::int32_t status;
            std::int32_t phase;
            double progress;
            QString text;
            bool tip;
        };
        const Case cases[] = {
            {kStatusWaiting, kPhaseIdle, 0, QStringLiteral("待处理"), false},
            {kStatusConverting, 1, 42.7, QStringLiteral("42 %"), false},
            {kStatusSucceeded, 2, 100, QStringLiteral("100 %"), false},
            {kStatusFailed, 2, 30, QStringLiteral("失败"), true},
        };
        for (int i = 0; i < 4; ++i)
            QVERIFY(list.Add(PathOf(i), rejection));
        // The model is built before the items' fields change, and no Refresh follows. The checks
        // below therefore expect data() to read each item's current state whenever it is asked.
        CTaskListModel model(list);
        for (int i = 0; i < 4; ++i) {
            CFileItemBase* item = list.At(i);
            item->status = cases[i].status;
            item->phase = cases[i].phase;
            item->progress = cases[i].progress;
            // Only the failed row gets an error set. Its tooltip is expected as the code line and
            // the message line joined by CRLF, and every other row must give an empty tooltip.
            if (cases[i].tip)
                item->SetError(-3, "PDF渲染失败");
        }
        for (int i = 0; i < 4; ++i) {
            const QModelIndex cell = model.index(i, CTaskListModel::ColStatus);
            QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), cases[i].text);
            QCOMPARE(model.data(cell, Qt::AccessibleTextRole).toString(), cases[i].text);
            QCOMPARE(model.data(cell, CTaskListModel::PhaseRole).toInt(), cases[i].phase);
            // The progress role is compared against the truncated value, matching the display
            // text, where 42.7 shows as 42 %.
            QCOMPARE(model.data(cell, CTaskListModel::ProgressRole).toInt(), static_cast<int>(cases[i].progress));
            const QString tip = model.data(cell, Qt::ToolTipRole).toString();
            QCOMPARE(tip, cases[i].tip ? QStringLiteral("错误代码：-3\r\n错误信息：PDF渲染失败") : QString());
        }
        // The name column's tooltip is the full path, while its display text is only the file
        // name.
        QCOMPARE(model.data(model.index(0, CTaskListModel::ColName), Qt::ToolTipRole).toString(),
                 QString::fromStdString(PathOf(0)));
    }

    // A selected row is highlighted in every cell, the hand-painted ones (status, buttons,
    // page selection) included.
    void selectionCoversTheWholeRow()
    {
        CFileList list = MakeList();
        Rejection rejection;
        for (int i = 0; i < 2; ++i)
            QVERIFY(list.Add(PathOf(i), rejection));
        // The first row is made succeeded so that its status cell is painted by the delegate, not
        // drawn as plain text.
        list.At(0)->status = kStatusSucceeded;
        list.At(0)->progress = 100;
        CTaskListModel model(list);
        QTableView view;
        view.setModel(&model);
        view.setItemDelegate(new CTaskListDelegate(&view));
        view.setShowGrid(false);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        QPalette palette = view.palette();
        // A pure magenta highlight is a colour that no default painting of a cell would produce.
        const QColor highlight(0xFF, 0x00, 0xFF);
        palette.setColor(QPalette::All, QPalette::Highlight, highlight);
        view.setPalette(palette);
        view.resize(1000, 300);
        view.show();
        view.selectRow(0);
        const QImage picture = view.viewport()->grab().toImage();
        for (int column = 0; column < model.columnCount(); ++column) {
            // Hidden or very narrow columns are skipped, since a point 2 pixels inside a cell
            // could fall outside them.
            if (view.isColumnHidden(column) || view.columnWidth(column) < 8)
                continue;
            const QRect cell = view.visualRect(model.index(0, column));
            // The pixel 2,2 inside each cell of the selected row must be exactly the highlight
            // colour.
            QCOMPARE(QColor(picture.pixel(cell.topLeft() + QPoint(2, 2))), highlight);
            // The same point in the unselected second row must not be the highlight colour, so the
            // check cannot pass merely because the whole view is magenta.
            QVERIFY(QColor(picture.pixel(view.visualRect(model.index(1, column)).topLeft() + QPoint(2, 2))) != highlight);
        }
    }

    // A full list: the header counts it, a view draws it, clearing empties both.
    void fullListAndHeader()
    {
        CFileList list = MakeList();
        CTaskListModel model(list);
        QCOMPARE(model.NameHeader(), QStringLiteral("文件名称"));
        QTableView view;
        view.setModel(&model);
        view.resize(900, 600);
        view.show();
        Rejection rejection;
        // Adds go straight to the list and are not checked here; the model is only told about them
        // by the Refresh below.
        for (int i = 0; i < 500; ++i)
            list.Add(PathOf(i), rejection);
        // The spy is created after the adds and before Refresh, so it counts only the header
        // changes that Refresh itself announces, which must be exactly one.
        QSignalSpy headerSpy(&model, &QAbstractItemModel::headerDataChanged);
        model.Refresh();
        QCOMPARE(model.rowCount(), 500);
        QCOMPARE(headerSpy.count(), 1);
        // Once rows exist, the row count is appended in full-width brackets to the plain name
        // header.
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("文件名称（500）"));
        view.scrollToBottom();
        QVERIFY(!view.grab().isNull());
        QCOMPARE(model.data(model.index(499, CTaskListModel::ColName), Qt::DisplayRole).toString(),
                 QStringLiteral("file499.pdf"));
        // After Clear, a further Refresh is needed before the model reports no rows and the header
        // drops its count.
        list.Clear();
        model.Refresh();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.NameHeader(), QStringLiteral("文件名称"));
    }
};

QTEST_MAIN(TaskListTest)
#include "TaskListTest.moc"
