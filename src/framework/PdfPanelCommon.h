#pragma once
// What the PDF panels share in the window: the busy tip, the output-folder question, the
// shortened folder text of the output selector, and the overall progress line.
#include "framework/BatchResults.h"
#include "framework/MissionFileItem.h"
#include "framework/Naming.h"

#include <QString>

#include <string>
#include <vector>

class QHeaderView;
class QWidget;

namespace pictavo {

// The busy tip ("正在执行转换操作中！" / "请在转换完成后再执行此操作。").
void ShowBusyTip();

// The warning toast "文件不存在：…" for an output that is not there (not converted yet, or
// moved away).
void ShowOutputMissingToast();

// The output-folder questions as tip dialogs.
class CUIShareCustomDlg : public SUIShareCustom {
public:
    Choice NotWritable(const std::string& proposal) override;
    Choice LowSpace(const std::string& proposal) override;
};

// `text` shortened to the control's inner width: leading and trailing halves joined by "...";
// empty when not even "..." fits.
QString ShortenPathForBox(const QString& text, const QWidget* control);
// The folder outputs go to: `folder`, and the product folder below it when the global setting
// asks for one.
QString OutputFolderText(std::string folder, const char* productFolder);

// The overall progress over a list: started items (status not 0), done items (status not
// 1), waiting items and the percentage of all (failed items count as 100).
struct OverallProgress {
    int started = 0; // items not waiting
    int done = 0;    // started items no longer converting
    int waiting = 0; // items not started (new, or returned by a cancel)
    int percent = 0; // of every item, waiting ones at 0
    // "%d%% %d/%d" of percent, done and all items, or "无转换任务" (translated) when nothing
    // started. Files waiting beside finished ones count, so a finished batch with new files
    // does not read as all done.
    QString Text() const;
};
OverallProgress ComputeOverallProgress(const std::vector<CFileItemBase*>& items);

// The batch summary's message in the window's language, the counts filled in.
QString BatchSummaryText(const BatchSummary& summary, const BatchResults::Counts& counts);

// Widens the list's columns of a fixed width to their headers' texts in the window's language
// (the default width cuts the longer ones); the stretching name column keeps what is left.
void FitHeaderSections(QHeaderView* header);

// The big add button's hover look while files are dragged over the panel (`on` only while it
// shows).
void SetDropHover(QWidget* dropButton, bool on);

// The paths of a drop, folders walked; false, after the tip, when the drop named no files.
bool DroppedPaths(const std::vector<std::string>* files, std::vector<std::string>& paths);

} // namespace pictavo
