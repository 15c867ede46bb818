/*
 * Builds the PDF-to-image panel on CPdfPanelBase. It owns a PDF-only file list whose items come
 * from MakeItem, and a controller that holds the settings and the mission manager. MakeModel gives
 * each row two texts, the page count and a page-selection summary. SetUpSettingsControls binds the
 * format buttons, the quality box and the long-picture box so that each change is written straight
 * into the controller's settings. Starting, row toggles and page-selection edits are handed to the
 * controller or to EditPageSelection.
 */
#include "pdf2image/CPDF2ImagePart.h"

#include "ui/ChoiceGroup.h"
#include "framework/ModulePart.h"
#include "ui/UiText.h"
#include "framework/TaskListModel.h"
#include "pdf2image/SDlgSelectPdfPage.h"
#include "pdfcompress/PdfPageCount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QButtonGroup>

namespace pictavo {
namespace {

const char* const kQualityTexts[] = {"压缩品质（50%）", "普通品质（100%）", "标准品质（200%）", "高清品质（300%）",
                                     "超清品质（400%）"};

std::unique_ptr<CPDF2ImageFileItem> MakeItem(const std::string& path, Rejection& rejection)
{
    // The factory returns the base item type; release hands the same object to a pointer of the
    // type the list holds, so exactly one owner frees it.
    std::unique_ptr<CFileItemBase> item = MakePDF2ImageItem(path, rejection, CountPdfPages);
    return std::unique_ptr<CPDF2ImageFileItem>(static_cast<CPDF2ImageFileItem*>(item.release()));
}

// The pages of a custom choice as the row shows them: exactly what the conversion renders
// (a list applied to all files names on a shorter file only the pages it has).
QString CustomSummary(const CPageSelection& fitted)
{
    // A fitted range text of exactly "1-" is shown with the page count, e.g. 12 for a 12-page
    // file, instead of the range text.
    if (fitted.rangeText == "1-")
        return Tr("自定义:共%d页").replace(QLatin1String("%d"), QString::number(fitted.pageCount));
    return Tr("自定义:%s").replace(QLatin1String("%s"), FromUtf8(fitted.rangeText));
}

// The page-selection button's text for an item.
QString SelectionSummary(const CPDF2ImageFileItem& item)
{
    // Counts and the range text come from the selection fitted to this file's pages. The
    // empty-list test below reads the unfitted customText, because fitting could change it.
    const CPageSelection effective = EffectivePageSelection(item.PageSelection());
    const CPageSelection selection = effective.FittedTo(item.pageCount);
    switch (selection.Active()) {
    case CPageSelection::Choice::First:
        return Tr("前%d页").replace(QLatin1String("%d"), QString::number(selection.firstCount));
    case CPageSelection::Choice::Last:
        return Tr("后%d页").replace(QLatin1String("%d"), QString::number(selection.lastCount));
    case CPageSelection::Choice::OddEven: return Tr(selection.odd ? "奇数页" : "偶数页");
    case CPageSelection::Choice::Custom:
        // An empty list selects every page and says so like the all-pages choice.
        return effective.customText.empty() ? Tr("全部") : CustomSummary(selection);
    default: return Tr("全部");
    }
}

} // namespace

CPDF2ImagePart::CPDF2ImagePart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                               const std::optional<std::filesystem::path>& iniPath)
    : CPdfPanelBase(mainWnd, host, kModuleCode, Names{}), list_({"pdf"}, MakeItem),
      controller_(iniPath ? std::make_unique<CPDF2ImageController>(*this, *iniPath)
                          : std::make_unique<CPDF2ImageController>(*this))
{
}

CPDF2ImagePart::~CPDF2ImagePart()
{
    // The manager waits for its worker, which still reports to this panel.
    controller_.reset();
}

CTaskListModel* CPDF2ImagePart::MakeModel()
{
    CTaskListModel::ColumnSet columns;
    columns.texts = [](const CFileItemBase& item) {
        const auto& pdf = static_cast<const CPDF2ImageFileItem&>(item);
        // Called for each row; the cast holds because the list only makes CPDF2ImageFileItem items
        // through MakeItem.
        return CTaskListModel::PageTexts{QString::number(pdf.pageCount), SelectionSummary(pdf)};
    };
    return new CTaskListModel(list_, std::move(columns), host);
}

void CPDF2ImagePart::SetUpSettingsControls()
{
    auto& settings = controller_->Settings();
    static const char* const formats[] = {"radioPicFmtJPG", "radioPicFmtPNG", "radioPicFmtBMP"};
    QButtonGroup* group = GroupChoices(host, formats);
    ShowChoice(group, settings.picFmt);
    // idToggled fires for the button turned off as well as for the one turned on. Only the newly
    // checked id is stored.
    QObject::connect(group, &QButtonGroup::idToggled, host, [this](int data, bool on) {
        if (on)
            controller_->Settings().picFmt = data;
    });
    FillQuality();
    if (auto* longPic = host->Find<QCheckBox>("checkOutputLongPicture")) {
        // Only the value 1 ticks the box; the handler writes back only 0 or 1.
        longPic->setChecked(settings.isLongPic == 1);
        QObject::connect(longPic, &QCheckBox::toggled, host,
                         [this](bool on) { controller_->Settings().isLongPic = on ? 1 : 0; });
    }
}

void CPDF2ImagePart::FillQuality()
{
    // Kept in a member so the activated handler can read the item data later. A panel without this
    // box simply has no quality choice.
    quality_ = host->Find<QComboBox>("cbxPDFOutputDPI");
    if (!quality_)
        return;
    // Clearing first keeps a repeated call from listing the choices twice.
    quality_->clear();
    const int saved = controller_->Settings().outputDpi;
    for (std::size_t i = 0; i < kQualityDpis.size(); ++i)
        quality_->addItem(Tr(kQualityTexts[i]), kQualityDpis[i]);
    int current = quality_->findData(saved);
    if (current < 0) {
        // A resolution set outside the five choices (the command line, an edited file) is
        // shown as it is, in its place among them, rather than as the first choice.
        current = 0;
        // The first choice at or above the saved value marks the insert point. Example: saved 150
        // passes 48 and 96 and stops at index 2 (192), so the new entry sits between 96 and 192.
        while (current < quality_->count() && quality_->itemData(current).toInt() < saved)
            ++current;
        quality_->insertItem(current, Tr("当前品质（%d dpi）").replace(QLatin1String("%d"), QString::number(saved)), saved);
    }
    quality_->setCurrentIndex(current);
    // activated fires only on a user's choice, not on setCurrentIndex. The stored value comes from
    // the item data, so an inserted entry maps back to its own resolution.
    QObject::connect(quality_, QOverload<int>::of(&QComboBox::activated), host,
                     [this](int index) { controller_->Settings().outputDpi = quality_->itemData(index).toInt(); });
}

StartOutcome CPDF2ImagePart::StartAllFiles(SUIShareCustom& ask)
{
    return controller_->StartAll(Files().Items(), ask);
}

StartOutcome CPDF2ImagePart::ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask)
{
    return controller_->ToggleTask(static_cast<CPDF2ImageFileItem&>(item), phase, ask);
}

void CPDF2ImagePart::OnModuleRowAction(CFileItemBase& item, int, CTaskListDelegate::Action action)
{
    // Other actions are left alone here. The list is refreshed only when the dialog reports a
    // changed selection.
    if (action == CTaskListDelegate::Action::SelectPages && EditPageSelection(static_cast<CPDF2ImageFileItem&>(item)))
        Refresh();
}

void RegisterPDF2ImagePart()
{
    RegisterModulePart(CPDF2ImagePart::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
        return std::make_unique<CPDF2ImagePart>(mainWnd, host);
    });
}

} // namespace pictavo
