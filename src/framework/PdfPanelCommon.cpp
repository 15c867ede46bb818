/*
 * Holds the panel helpers that do not need panel state: tip and toast dialogs, the output-folder
 * questions, the folder text and its shortening for the combo box, batch summary text, the drop
 * hover look, and the overall progress computed from the items' states.
 */
#include "framework/PdfPanelCommon.h"

#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/FileList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace pictavo {

void ShowBusyTip()
{
    SDlgTipChina tip(Tr("提示"), Tr("正在执行转换操作中！"), Tr("请在转换完成后再执行此操作。"), QString(), Tr("确认"),
                     QString());
    tip.DoModal();
}

void FitHeaderSections(QHeaderView* header)
{
    header->ensurePolished();
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i) && header->sectionResizeMode(i) != QHeaderView::Stretch)
            header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
}

void ShowOutputMissingToast()
{
    ShowToast(Tr(kTextOutputMissing), QStringLiteral("toast_error"));
}

SUIShareCustom::Choice CUIShareCustomDlg::NotWritable(const std::string& proposal)
{
    // The proposed folder is shown as it stands; the texts around it are translated.
    SDlgTipChina tip(Tr(kTextPromptTitle), Tr(kTextNotWritable), FromUtf8(proposal), QString(), Tr(kTextUseProposal),
                     Tr(kTextCancel));
    // Only the OK button uses the proposal; any other result cancels.
    return tip.DoModal() == IDOK ? Choice::UseProposal : Choice::Cancel;
}

SUIShareCustom::Choice CUIShareCustomDlg::LowSpace(const std::string& proposal)
{
    if (proposal.empty()) {
        SDlgTipChina tip(Tr(kTextPromptTitle), Tr(kTextLowSpaceLine1), Tr(kTextLowSpaceLine2), QString(),
                         Tr(kTextContinue), Tr(kTextCancelProcessing));
        return tip.DoModal() == IDOK ? Choice::Continue : Choice::Cancel;
    }
    SDlgTipChina tip(Tr(kTextPromptTitle), Tr(kTextLowSpaceProposal), FromUtf8(proposal), QString(), Tr(kTextContinue),
                     Tr(kTextUseProposal));
    // With a proposal, the second button (IDCANCEL) means use the proposal, and any other result,
    // such as a closed dialog, cancels.
    switch (tip.DoModal()) {
    case IDOK: return Choice::Continue;
    case IDCANCEL: return Choice::UseProposal;
    default: return Choice::Cancel;
    }
}

QString OutputFolderText(std::string folder, const char* productFolder)
{
    if (GlobalSetting::Instance().doneCreatDir.load()) {
        // Example: "D:/out//" becomes "D:/out" and then "D:/out/" before the product folder is
        // added; "/" stays as it is, so the root does not get a second slash.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder != "/")
            folder += '/';
        folder += std::string(productFolder) + "/";
    }
    return FromUtf8(folder);
}

QString ShortenPathForBox(const QString& text, const QWidget* control)
{
    const QFontMetrics metrics(control->font());
    const QMargins margins = control->contentsMargins();
    const int width = control->width() - margins.left() - margins.right();
    // The inner width is the widget width minus its content margins; text that fits is returned
    // unchanged.
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int rest = width - metrics.horizontalAdvance(dots);
    if (rest < 0)
        return QString();
    // Example: width 100 and "..." 12 wide leave rest 88, so head and tail each take the most
    // characters whose width is at most 44.
    const int half = rest / 2;
    qsizetype head = 0;
    while (head < text.size() && metrics.horizontalAdvance(text.left(head + 1)) <= half)
        ++head;
    qsizetype tail = 0;
    // The tail stops at text.size() - head, so head and tail never overlap.
    while (tail < text.size() - head && metrics.horizontalAdvance(text.right(tail + 1)) <= half)
        ++tail;
    return text.left(head) + dots + text.right(tail);
}

QString BatchSummaryText(const BatchSummary& summary, const BatchResults::Counts& counts)
{
    if (summary.outcome != BatchOutcome::Mixed)
        return Tr(summary.message);
    QString text = Tr(counts.cancelled > 0 ? kTextExportSomeCancelled : kTextExportSome);
    // Each "%d" in turn is replaced with succeeded, failed and cancelled, in that order; if the
    // text has fewer placeholders, the later counts are dropped.
    for (int value : {counts.succeeded, counts.failed, counts.cancelled}) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    return text;
}

void SetDropHover(QWidget* dropButton, bool on)
{
    // Turning hover off always goes through; turning it on is skipped for a hidden button.
    if (!dropButton || (on && !dropButton->isVisible()))
        return;
    dropButton->setProperty("hover", on);
    // Style sheets read a dynamic property only when the widget is polished again.
    dropButton->style()->unpolish(dropButton);
    dropButton->style()->polish(dropButton);
    dropButton->update();
}

bool DroppedPaths(const std::vector<std::string>* files, std::vector<std::string>& paths)
{
    if (!files) {
        ShowTip(Tr("提示"), Tr("您选择的文件名或文件路径异常，请调整文件名或路径后再试"), Tr("确认"));
        return false;
    }
    for (const std::string& file : *files)
        CollectPaths(file, paths);
    return true;
}

QString OverallProgress::Text() const
{
    if (started == 0)
        return Tr("无转换任务");
    // The total is started plus waiting, so the count covers every item in the list.
    return QStringLiteral("%1% %2/%3").arg(percent).arg(done).arg(started + waiting);
}

OverallProgress ComputeOverallProgress(const std::vector<CFileItemBase*>& items)
{
    OverallProgress line;
    long long sum = 0;
    for (const CFileItemBase* item : items) {
        const CFileItemBase::State state = item->ReadState();
        if (state.status == kStatusWaiting) {
            ++line.waiting;
            continue;
        }
        ++line.started;
        if (state.status != kStatusConverting)
            ++line.done;
        // A failed item counts as 100 so it does not hold the total below 100. Example: one item
        // converting at 50 plus one waiting gives sum 50 over 2 items, which is 25, and the text
        // reads "25% 0/2".
        sum += state.status == kStatusFailed ? 100 : static_cast<int>(state.progress);
    }
    if (line.started > 0)
        line.percent = static_cast<int>(sum / (line.started + line.waiting));
    return line;
}

} // namespace pictavo
