/*
 * Binds the image module's settings widgets, found by object name on the host part, to the
 * CiFileArgCmps options. Wire connects each control once, so user edits write straight into the
 * options; Show pushes the working options back into every control. Show reads formats_, modes_,
 * size_, unit_ and outDir_, which the wiring fills, so Wire should run first. A missing widget is
 * skipped. The selector's custom-folder entry and the choose button both call the caller's browse
 * callback instead of setting a folder here.
 */
#include "image/CiSettingsColumn.h"

#include "ui/ChoiceGroup.h"
#include "ui/SCtrlPart.h"
#include "ui/UiText.h"
#include "framework/Naming.h"
#include "framework/PdfPanelCommon.h"
#include "image/FileArgCmps.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

namespace pictavo {
namespace {

// The array index is the radio data, 0 to 3, that FormatRadioOf and the format callback use.
const char* const kFormatRadios[] = {"radio_cmpsKeepFmt", "radio_cmpsJPG", "radio_cmpsPNG", "radio_cmpsBMP"};
const char* const kModeRadios[] = {"radio_cmpsValFast", "radio_cmpsRatio", "radio_cmpsPixel", "radio_cmpsSize"};
// Indexed by mode, parallel to kModeRadios. ShowModeGroup makes only the group at index mode
// visible.
const char* const kModeGroups[] = {"wnd_cmpsFast", "wnd_cmpsRatio", "wnd_cmpsPixel", "wnd_cmpsSize"};
constexpr std::int64_t kMiB = 1024 * 1024;

// The radio data of a format ext: 0 keep, 1 jpg, 2 png, 3 bmp, -1 none of them.
int FormatRadioOf(const std::string& ext)
{
    for (int data = 0; data < 4; ++data)
        if (OutputFormatNameForRadio(data) == ext)
            return data;
    // Example: "jpeg" selects radio 1 only when no radio's own name matched it first.
    return ext == "jpeg" ? 1 : -1;
}

// One number box with its two step buttons.
struct ValueBox {
    const char* edit;
    const char* up;
    const char* down;
    int min;
    int max;
    // clamp turns the box text into an in-range int; get and set convert between that int and the
    // option field.
    int (*clamp)(const std::string&);
    int (*get)(const CiImageOptions&);
    void (*set)(CiFileArgCmps&, int);
};

int RatioQuality(const CiImageOptions& o) { return o.ratioQuality; }
// The option holds a fraction that the box shows as a percent. lround keeps 0.29 at 29 where
// truncation could give 28, and SetRatioSize divides back, so 75 becomes 0.75.
int RatioSize(const CiImageOptions& o) { return static_cast<int>(std::lround(o.ratioSize * 100)); }
int PixelWidth(const CiImageOptions& o) { return o.pixelWidth; }
int PixelHeight(const CiImageOptions& o) { return o.pixelHeight; }
void SetRatioQuality(CiFileArgCmps& f, int v) { f.SetRatioQuality(v); }
void SetRatioSize(CiFileArgCmps& f, int v) { f.SetRatioSize(v / 100.0); }
void SetPixelWidth(CiFileArgCmps& f, int v) { f.SetPixelWidth(v); }
void SetPixelHeight(CiFileArgCmps& f, int v) { f.SetPixelHeight(v); }

// The wiring lambdas capture entries by reference. This array has static storage, so the entries
// outlive every connection.
const ValueBox kBoxes[] = {
    {"edit_cmpsValRatio", "btn_ValRatio_up", "btn_ValRatio_down", kRatioMin, kRatioMax, ClampRatioText, RatioQuality, SetRatioQuality},
    {"edit_cmpsSizeRatio", "btn_SizeRatio_up", "btn_SizeRatio_down", kRatioMin, kRatioMax, ClampRatioText, RatioSize, SetRatioSize},
    {"edit_cmpsPixelWidth", "btn_PixelWidth_up", "btn_PixelWidth_down", kPixelMin, kPixelMax, ClampPixelText, PixelWidth, SetPixelWidth},
    {"edit_cmpsPixelHeight", "btn_PixelHeight_up", "btn_PixelHeight_down", kPixelMin, kPixelMax, ClampPixelText, PixelHeight, SetPixelHeight},
};

} // namespace

CiSettingsColumn::CiSettingsColumn(SCtrlPart* host, CiFileArgCmps& options) : host_(host), options_(options) {}

void CiSettingsColumn::Wire(std::function<void()> browse)
{
    WireFormats();
    WireModes();
    WireFastLevel();
    WireValueBoxes();
    WireSize();
    WireOutput(std::move(browse));
}

void CiSettingsColumn::WireFormats()
{
    formats_ = GroupChoices(host_, kFormatRadios, [this](int data) { options_.SetOutputFormatName(OutputFormatNameForRadio(data)); });
}

void CiSettingsColumn::WireModes()
{
    modes_ = GroupChoices(host_, kModeRadios, [this](int mode) {
        options_.SetMode(mode);
        ShowModeGroup(mode);
    });
}

void CiSettingsColumn::WireFastLevel()
{
    auto* level = host_->Find<QComboBox>("cbx_cmpsValFast");
    if (!level)
        return;
    level->clear();
    for (const auto& [data, name] : CiFormatCatalog::Instance().StrengthNames())
        level->addItem(Tr(name), data);
    // activated fires only on user choice, so Show setting the index programmatically does not
    // write back into the options.
    QObject::connect(level, QOverload<int>::of(&QComboBox::activated), host_,
                     [this, level](int index) { options_.SetFastQuality(level->itemData(index).toInt()); });
}

void CiSettingsColumn::WireValueBoxes()
{
    // The pattern allows an empty box; clamp decides the value in that case.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (const ValueBox& box : kBoxes) {
        auto* edit = host_->Find<QLineEdit>(box.edit);
        auto* up = host_->Find<QAbstractButton>(box.up);
        auto* down = host_->Find<QAbstractButton>(box.down);
        if (!edit)
            continue;
        // The validator is parented to the edit and goes away with it.
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
        // Shows a value, keeps the step buttons in range and stores it.
        auto apply = [this, &box, edit, up, down](int value) {
            edit->setText(QString::number(value));
            edit->setCursorPosition(static_cast<int>(edit->text().size()));
            if (up)
                up->setEnabled(value < box.max);
            if (down)
                down->setEnabled(value > box.min);
            box.set(options_, value);
        };
        QObject::connect(edit, &QLineEdit::textEdited, host_,
                         [&box, apply](const QString& text) { apply(box.clamp(ToUtf8(text))); });
        for (auto [button, step] : {std::pair{up, 1}, std::pair{down, -1}})
            if (button)
                QObject::connect(button, &QAbstractButton::clicked, host_, [&box, edit, apply, step = step] {
                    // Reads the current text rather than the option, then steps and clamps.
                    // Example: a box showing 50 goes to 51 on up; at the maximum, the step is
                    // clamped back to the maximum.
                    apply(std::clamp(box.clamp(ToUtf8(edit->text())) + step, box.min, box.max));
                });
    }
}

void CiSettingsColumn::WireSize()
{
    size_ = host_->Find<QLineEdit>("edit_cmpsSize");
    unit_ = host_->Find<QComboBox>("cbbx_size_unit");
    if (!size_ || !unit_)
        return;
    size_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), size_));
    // A unit change recomputes the bytes from the same digits, so 5 stays 5 but is read in the new
    // unit.
    QObject::connect(size_, &QLineEdit::textEdited, host_, [this] { OnSizeEdited(); });
    QObject::connect(unit_, QOverload<int>::of(&QComboBox::activated), host_, [this] { OnSizeEdited(); });
}

void CiSettingsColumn::OnSizeEdited()
{
    std::string rewritten;
    const std::int64_t bytes = SizeTextToBytes(ToUtf8(size_->text()), unit_->currentIndex(), rewritten);
    // A non-empty rewrite replaces the box text, and the cursor moves to the end so typing
    // continues there.
    if (!rewritten.empty()) {
        size_->setText(FromUtf8(rewritten));
        size_->setCursorPosition(static_cast<int>(size_->text().size()));
    }
    options_.SetFileSize(bytes);
}

void CiSettingsColumn::WireOutput(std::function<void()> browse)
{
    outDir_ = host_->Find<QComboBox>("cbx_outdir");
    if (outDir_) {
        outDir_->clear();
        outDir_->addItems({Tr("软件路径"), Tr("与源文件目录相同"), Tr("自定义目录")});
        QObject::connect(outDir_, QOverload<int>::of(&QComboBox::activated), host_, [this, browse](int index) {
            // The custom entry only calls browse; neither the option nor the selector is changed
            // here.
            if (index == 2) {
                browse();
                return;
            }
            // Index 0 stores outputType 1 and index 1 stores 0. RedrawOutputSelector reads that
            // value back to pick the shown entry.
            options_.SetOutputType(index == 0 ? 1 : 0);
            RedrawOutputSelector();
        });
    }
    if (auto* choose = host_->Find<QAbstractButton>("btn_opendir")) {
        choose->setToolTip(Tr("自定义目录"));
        QObject::connect(choose, &QAbstractButton::clicked, host_, [browse] { browse(); });
    }
}

void CiSettingsColumn::Show()
{
    const CiImageOptions& o = options_.Working();
    // A stored format the panel does not offer leaves every format button off.
    ShowChoice(formats_, FormatRadioOf(o.formatExt));
    ShowChoice(modes_, o.mode);
    if (auto* level = host_->Find<QComboBox>("cbx_cmpsValFast"))
        level->setCurrentIndex(std::max(0, level->findData(o.fastQuality)));
    ShowModeGroup(o.mode);
    ShowValueBoxes();
    ShowSize();
    RedrawOutputSelector();
}

void CiSettingsColumn::ShowModeGroup(int mode)
{
    for (int i = 0; i < 4; ++i)
        if (auto* group = host_->Find<QWidget>(kModeGroups[i]))
            group->setVisible(i == mode);
    // The scale belongs to the ratio mode.
    if (auto* scale = host_->Find<QWidget>("wnd_size_ratio"))
        scale->setVisible(mode == kModeRatio);
    if (auto* link = host_->Find<QWidget>("lnk_cmpsSize_helper"))
        link->setVisible(mode == kModeSize);
}

void CiSettingsColumn::ShowValueBoxes()
{
    for (const ValueBox& box : kBoxes) {
        const int value = box.get(options_.Working());
        if (auto* edit = host_->Find<QLineEdit>(box.edit))
            edit->setText(QString::number(value));
        if (auto* up = host_->Find<QAbstractButton>(box.up))
            up->setEnabled(value < box.max);
        if (auto* down = host_->Find<QAbstractButton>(box.down))
            down->setEnabled(value > box.min);
    }
}

void CiSettingsColumn::ShowSize()
{
    if (!size_ || !unit_)
        return;
    const std::int64_t bytes = options_.Working().fileSize;
    // Example: 2097152 bytes shows 2 with unit 1. 1572864 bytes is no whole MiB, so it shows
    // (1572864+512)/1024 = 1536 with unit 0, and 1000 bytes shows 1.
    const bool mb = bytes >= kMiB && bytes % kMiB == 0;
    unit_->setCurrentIndex(mb ? 1 : 0);
    // The box takes digits only: a size that is no whole number of KB shows rounded.
    size_->setText(QString::number(mb ? bytes / kMiB : (bytes + 512) / 1024));
}

QString CiSettingsColumn::OutputFolderText() const
{
    return pictavo::OutputFolderText(options_.Working().dir, kImageProductFolder);
}

void CiSettingsColumn::RedrawOutputSelector()
{
    if (!outDir_)
        return;
    const bool beside = options_.Working().outputType == 0;
    const QString folder = OutputFolderText();
    // Entry 0's text becomes the shortened folder, and the full path appears as the tooltip only
    // while entry 0 is selected.
    outDir_->setItemText(0, ShortenPathForBox(folder, outDir_));
    outDir_->setCurrentIndex(beside ? 1 : 0);
    outDir_->setToolTip(beside ? QString() : folder);
}

} // namespace pictavo
