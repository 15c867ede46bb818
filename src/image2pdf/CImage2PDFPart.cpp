/*
 * Builds the image-to-PDF panel on the shared PDF panel base. It owns the picture list and a
 * controller that holds the settings and the mission manager, and the base reaches both through
 * the overrides. Its model shows each picture's resolution and move buttons, and the settings
 * switches write straight into the controller's settings. In single-PDF mode the rows' own start
 * buttons are disabled and ignored. Starting the whole list is refused while any row is still in
 * use.
 */
#include "image2pdf/CImage2PDFPart.h"

#include "framework/ModulePart.h"
#include "ui/UiText.h"
#include "framework/PdfPanelCommon.h"
#include "framework/TaskListModel.h"
#include "image/FormatCatalog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStringList>

#include <algorithm>

namespace pictavo {
namespace {

// A switch, its help button with the tip, and the setting it stores.
struct Switch {
    // The object name of the switch's check box in the host.
    const char* check;
    const char* help;
    const char* tip;
    // The field of the settings that the switch sets to 1 or 0.
    int CImage2PDFOutParam::*setting;
};

// Each entry ties a check box to one field, so adding a switch needs only a row here.
constexpr Switch kSwitches[] = {
    {"checkCompressImage", "btnHelpCompressImage", "压缩图片后再生成PDF，文件更小", &CImage2PDFOutParam::iscompressimage},
    {"checkUniformWidth", "btnHelpUniformWidth", "所有页面使用相同的宽度", &CImage2PDFOutParam::isuniformwidth},
    {"checkOutputSinglePDF", "btnHelpSinglePDF", "按列表顺序把所有图片合并成一个PDF文件",
     &CImage2PDFOutParam::isoutputsinglepdf},
};

// One entry of a file dialog's filter: the name without its own pattern text, then the
// patterns in the dialog's form ("JPEG Files (*.jpg *.jpeg)").
QString DialogFilterEntry(const CiFileFilter& filter)
{
    // Example: name "JPEG Files (*.jpg;*.jpeg)" is cut at its last '(' to "JPEG Files". Pattern
    // "*.jpg;*.jpeg" becomes "*.jpg *.jpeg", giving "JPEG Files (*.jpg *.jpeg)".
    QString name = FromUtf8(filter.name);
    if (name.endsWith(QLatin1Char(')')) && name.contains(QLatin1Char('(')))
        name.truncate(name.lastIndexOf(QLatin1Char('(')));
    QString patterns = FromUtf8(filter.pattern);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return name.trimmed() + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
}

} // namespace

QString Image2PDFFilesFilter()
{
    QStringList entries;
    for (const CiFileFilter& filter : ImageToPdfFilters())
        entries << DialogFilterEntry(filter);
    // ";;" separates entries in a Qt file-dialog filter; an empty catalogue gives an empty filter.
    return entries.join(QStringLiteral(";;"));
}

// list_ is declared before controller_, so it already exists when the controller receives a
// reference to it.
CImage2PDFPart::CImage2PDFPart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                               const std::optional<std::filesystem::path>& iniPath)
    : CPdfPanelBase(mainWnd, host, kModuleCode, Names{}), list_(NewImage2PDFList()),
      controller_(iniPath ? std::make_unique<CImage2PDFController>(*this, *list_, *iniPath, GlobalSetting::Instance())
                          : std::make_unique<CImage2PDFController>(*this, *list_))
{
}

CImage2PDFPart::~CImage2PDFPart()
{
    // The manager waits for its worker, which still reports to this panel and reads the list.
    controller_.reset();
}

CTaskListModel* CImage2PDFPart::MakeModel()
{
    CTaskListModel::ColumnSet columns;
    columns.sizeHeader = "大小";
    columns.pagesHeader = "分辨率";
    columns.selectionHeader = "排序";
    columns.selectionCell = CTaskListModel::ColumnSet::Cell::MoveButtons;
    // The second text stays empty; only the resolution column is filled.
    columns.texts = [](const CFileItemBase& item) {
        const auto& picture = static_cast<const CImage2PDFFileItem&>(item);
        return CTaskListModel::PageTexts{FromUtf8(picture.ResolutionText()), QString()};
    };
    // Queried by the model, so a row's start button follows the switch at each refresh.
    columns.rowStartEnabled = [this] { return !SinglePdf(); };
    return new CTaskListModel(*list_, std::move(columns), host);
}

void CImage2PDFPart::SetUpSettingsControls()
{
    for (const Switch& item : kSwitches) {
        // A missing help button or check box is skipped, so a layout without one of the switches
        // still loads.
        if (auto* help = host->Find<QAbstractButton>(item.help))
            help->setToolTip(Tr(item.tip));
        auto* check = host->Find<QCheckBox>(item.check);
        if (!check)
            continue;
        // Copied into the lambda, which outlives the loop's reference to the table entry.
        const auto setting = item.setting;
        // Only a stored 1 shows as checked.
        check->setChecked(controller_->Settings().*setting == 1);
        QObject::connect(check, &QCheckBox::toggled, host, [this, setting](bool on) {
            controller_->Settings().*setting = on ? 1 : 0;
            // The rows' start buttons follow the single-PDF switch.
            Refresh();
        });
    }
}

QString CImage2PDFPart::AddFilesFilter() const
{
    return Image2PDFFilesFilter();
}

StartOutcome CImage2PDFPart::StartAllFiles(SUIShareCustom& ask)
{
    const std::vector<CImage2PDFFileItem*> items = list_->Items();
    // One PDF of the whole list waits until no row is held by an earlier mission: say so
    // rather than not starting without a word.
    if (SinglePdf() && std::any_of(items.begin(), items.end(), [](const auto* item) { return item->InUse(); })) {
        ShowBusyTip();
        return {};
    }
    return controller_->StartAll(items, ask);
}

StartOutcome CImage2PDFPart::ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask)
{
    // The cast holds because the list holds only CImage2PDFFileItem.
    return controller_->ToggleTask(static_cast<CImage2PDFFileItem&>(item), phase, ask);
}

void CImage2PDFPart::OnRowAction(int row, CTaskListDelegate::Action action)
{
    // In single-PDF mode a row's Start is ignored, so a click cannot start a PDF of that picture
    // alone.
    if (action == CTaskListDelegate::Action::Start && SinglePdf())
        return;
    CPdfPanelBase::OnRowAction(row, action);
}

void CImage2PDFPart::OnModuleRowAction(CFileItemBase&, int row, CTaskListDelegate::Action action)
{
    // Other module actions are ignored.
    if (action == CTaskListDelegate::Action::MoveUp)
        MoveRow(row, -1);
    else if (action == CTaskListDelegate::Action::MoveDown)
        MoveRow(row, +1);
}

// Example: row 0 with step -1 gives target -1, which is refused, and so is the last row with +1.
// Only the moved row's status is checked: a converting row stays put.
bool CImage2PDFPart::MoveRow(int row, int step)
{
    const int target = row + step;
    CFileItemBase* item = list_->At(static_cast<std::size_t>(row));
    if (!item || target < 0 || static_cast<std::size_t>(target) >= list_->Size())
        return false;
    if (item->ReadState().status == kStatusConverting)
        return false;
    if (!list_->Swap(static_cast<std::size_t>(row), static_cast<std::size_t>(target)))
        return false;
    // Redraws the rows only when the swap happened.
    Refresh();
    return true;
}

void RegisterImage2PDFPart()
{
    // The factory always omits iniPath, so registered panels use the data folder's settings.
    RegisterModulePart(CImage2PDFPart::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
        return std::make_unique<CImage2PDFPart>(mainWnd, host);
    });
}

} // namespace pictavo
