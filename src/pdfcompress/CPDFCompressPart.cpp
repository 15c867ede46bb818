/*
 * Connects a PDF list and a compression controller to the shared panel base. The base calls these
 * overrides for the list, the manager, the output folder and the start actions, and each one
 * forwards to the controller or its settings object. The strength combo boxes write straight into
 * that settings object when the user picks an entry, so only missions created afterwards copy the
 * new value; SaveSettings writes it to the file.
 */
#include "pdfcompress/CPDFCompressPart.h"

#include "framework/ModulePart.h"
#include "ui/UiText.h"
#include "ui/settings/GlobalSetting.h"
#include "framework/TaskListModel.h"
#include "pdfcompress/CPDFCompressController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QToolTip>

namespace pictavo {
namespace {

constexpr const char* kModelTexts[] = {"快速压缩", "自定义压缩"};
constexpr const char* kLevelTexts[] = {"高", "中", "低"};
constexpr const char* kRatioHelp = "注: 质量参数越高,导出的文件越小,图片清晰度也会越低";
// Ten steps of 10 give the ratio entries 10, 20, … 100.
constexpr int kRatioStep = 10;
constexpr int kRatioSteps = 10;

QStringList Translated(std::initializer_list<const char*> sources)
{
    QStringList texts;
    for (const char* source : sources)
        texts << Tr(source);
    return texts;
}

QStringList RatioTexts()
{
    QStringList texts;
    // Entry i - 1 shows i * 10, so index 0 is "10" and index 9 is "100".
    for (int i = 1; i <= kRatioSteps; ++i)
        texts << QString::number(i * kRatioStep);
    return texts;
}

// The ratio box's entry for a stored ratio: ratio / 10 - 1 for the multiples of 10 it lists,
// else the default's entry (a ratio between the steps compresses like the default does).
int RatioIndex(int ratio)
{
    // For example, 30 gives index 2. The value 35 fails the multiple test and 5 fails the lower
    // bound, so both fall back.
    if (ratio % kRatioStep == 0 && ratio >= kRatioStep && ratio <= kRatioStep * kRatioSteps)
        return ratio / kRatioStep - 1;
    // With the default ratio of 50 this is index 4.
    return CPDFOutParam::kRatio.def / kRatioStep - 1;
}

} // namespace

// With a path, the controller reads that file but still uses the process's global settings. The
// panel passes itself as the manager's listener.
CPDFCompressPart::CPDFCompressPart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                                   const std::optional<std::filesystem::path>& iniPath)
    : CPdfPanelBase(mainWnd, host, kModuleCode,
                    Names{"winPDFDropall", "lvPDF", "winPDFRight", "btnPDFConvert", "批量压缩", "取消压缩"}),
      list_(NewPDFCompressList()),
      controller_(iniPath ? std::make_unique<CPDFCompressController>(*this, *iniPath, GlobalSetting::Instance())
                          : std::make_unique<CPDFCompressController>(*this))
{
}

CPDFCompressPart::~CPDFCompressPart()
{
    // The manager waits for its worker, which still reports to this panel.
    controller_.reset();
}

CMissionManager& CPDFCompressPart::MissionManager()
{
    return controller_->Manager();
}

std::string& CPDFCompressPart::OutputDir()
{
    // A reference, so the base edits the stored folder in place; the edit reaches the next mission
    // and the next Save.
    return controller_->Settings().outputdir;
}

int& CPDFCompressPart::OutputType()
{
    return controller_->Settings().outputType;
}

void CPDFCompressPart::SaveSettings()
{
    controller_->Settings().Save();
}

CTaskListModel* CPDFCompressPart::MakeModel()
{
    CTaskListModel::ColumnSet columns;
    columns.sizeHeader = "原文件大小";
    // The page-count column is reused for the compressed size; its header and text come from this
    // column set.
    columns.pagesHeader = "压缩后大小";
    columns.selectionCell = CTaskListModel::ColumnSet::Cell::Hidden;
    columns.texts = [](const CFileItemBase& item) {
        // The cast holds because this panel's list only creates CPDFCompressFileItem rows.
        const auto& pdf = static_cast<const CPDFCompressFileItem&>(item);
        return CTaskListModel::PageTexts{FromUtf8(pdf.CompressedSizeText()), QString()};
    };
    return new CTaskListModel(*list_, std::move(columns), host);
}

QComboBox* CPDFCompressPart::FillCombo(const char* name, const QStringList& texts, int selected, int fallback)
{
    auto* box = host->Find<QComboBox>(name);
    // A combo box missing from the layout gives null, and the caller then connects nothing.
    if (!box)
        return nullptr;
    box->clear();
    box->addItems(texts);
    // A stored index outside the entries selects the fallback; for example, a level of 5 in the
    // three-entry box selects the default level.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : fallback);
    return box;
}

void CPDFCompressPart::SetUpSettingsControls()
{
    CPDFOutParam& settings = controller_->Settings();
    // Qt emits activated only for a user's choice, so the setCurrentIndex calls in FillCombo do
    // not write back into the settings.
    const auto activated = QOverload<int>::of(&QComboBox::activated);
    if (auto* mode = FillCombo("cbxPDFCompressModel", Translated({kModelTexts[0], kModelTexts[1]}), settings.model,
                               CPDFOutParam::kModel.def))
        QObject::connect(mode, activated, host, [this](int index) {
            controller_->Settings().model = index;
            ShowStrengthBox(index);
        });
    if (auto* level = FillCombo("cbxPDFCompressLevel", Translated({kLevelTexts[0], kLevelTexts[1], kLevelTexts[2]}),
                                settings.level, CPDFOutParam::kLevel.def))
        QObject::connect(level, activated, host, [this](int index) { controller_->Settings().level = index; });
    if (auto* ratio = FillCombo("cbxPDFCompressRatio", RatioTexts(), RatioIndex(settings.ratio), 0))
        QObject::connect(ratio, activated, host,
                         [this](int index) { controller_->Settings().ratio = index * kRatioStep + kRatioStep; });
    // Makes the visible box match the stored mode before the user changes anything.
    ShowStrengthBox(settings.model);
    SetUpHelp();
}

void CPDFCompressPart::SetUpHelp()
{
    auto* help = host->Find<QAbstractButton>("btnHelpCompressRatio");
    if (!help)
        return;
    help->setToolTip(Tr(kRatioHelp));
    help->setProperty("autoName", true); // named after the new tip, not the layout's
    NameForAccessibility(help);
    // Keyboard and touch users cannot hover: a press shows the same tip.
    QObject::connect(help, &QAbstractButton::clicked, help, [help] {
        // The tip is placed at the button's bottom-left corner, converted to screen coordinates.
        QToolTip::showText(help->mapToGlobal(help->rect().bottomLeft()), help->toolTip(), help);
    });
}

void CPDFCompressPart::ShowStrengthBox(int model)
{
    if (auto* level = host->Find<QWidget>("winCompressLevel"))
        level->setVisible(model != 1);
    if (auto* ratio = host->Find<QWidget>("winCompressRatio"))
        ratio->setVisible(model == 1);
}

StartOutcome CPDFCompressPart::StartAllFiles(SUIShareCustom& ask)
{
    return controller_->StartAll(list_->Items(), ask);
}

StartOutcome CPDFCompressPart::ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask)
{
    // The cast holds because the rows come from this panel's list.
    return controller_->ToggleTask(static_cast<CPDFCompressFileItem&>(item), phase, ask);
}

void RegisterPDFCompressPart()
{
    // The registered factory leaves iniPath unset, so the panel uses the data folder's settings
    // file.
    RegisterModulePart(CPDFCompressPart::kModuleCode, [](SDlgBaseWnd* mainWnd, SCtrlPart* host) {
        return std::make_unique<CPDFCompressPart>(mainWnd, host);
    });
}

} // namespace pictavo
