/*
 * Builds the page-selection dialog from its layout and loads the given selection, fitted to the
 * file's page count, into the radios, count edits, odd/even combo and custom text. Every control
 * change calls Recompute, which copies the controls back into selection_ and refreshes the
 * selected-page label. The constructor snapshots what the controls show once setup ends, and
 * Chosen compares against that snapshot to tell an edit from none. EditPageSelection runs the
 * dialog modally and stores the result on the item, and also as the shared selection when
 * apply-to-all is set.
 */
#include "pdf2image/SDlgSelectPdfPage.h"

#include "ui/ChoiceGroup.h"
#include "ui/UiText.h"
#include "pdf2image/CPDF2ImageFileItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace pictavo {
namespace {

using Choice = CPageSelection::Choice;
// Same order as the radio names in the constructor, because Shown, EnableInputs and Recompute link
// a radio to its choice by index.
const Choice kChoices[5] = {Choice::All, Choice::First, Choice::Last, Choice::OddEven, Choice::Custom};

} // namespace

SDlgSelectPdfPage::SDlgSelectPdfPage(const CPageSelection& selection, int pageCount)
    : SDlgBase(QStringLiteral("LAYOUT:dlg_select_pdf_page")), given_(selection), selection_(selection.FittedTo(pageCount))
{
    const char* const names[5] = {"radioSelectAllPage", "radioSelectFirstNPage", "radioSelectLastNPage",
                                  "radioSelectOddPage", "radioCustomSelectPage"};
    for (int i = 0; i < 5; ++i)
        radios_[i] = Find<QRadioButton>(names[i]);
    GroupChoices(this, names);
    first_ = Find<QLineEdit>("editSelectFirstNPage");
    last_ = Find<QLineEdit>("editSelectLastNPage");
    oddEven_ = Find<QComboBox>("comboSelectOddPage");
    custom_ = Find<QLineEdit>("editCustomSelectPage");
    applyAll_ = Find<QCheckBox>("checkApplayToAll");
    selected_ = Find<QLabel>("labelSelectedPdfPageCount");
    if (auto* count = Find<QLabel>("labelPdfPageCount"))
        count->setText(QString::number(pageCount));

    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this);
    first_->setValidator(digits);
    last_->setValidator(digits);
    // Only digits, ',' and '-': anything else is refused and the text stays as it was.
    custom_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\-]*")), this));
    first_->setText(QString::number(std::max(selection_.firstCount, 1)));
    last_->setText(QString::number(std::max(selection_.lastCount, 1)));
    oddEven_->addItem(Tr("奇数页"), QStringLiteral("odd"));
    oddEven_->addItem(Tr("偶数页"), QStringLiteral("even"));
    // Index 0 is odd and 1 is even; Recompute reads the combo back with that same rule.
    oddEven_->setCurrentIndex(selection_.odd ? 0 : 1);
    custom_->setText(FromUtf8(selection_.customText));
    applyAll_->setChecked(ApplySelectionToAll());
    for (int i = 0; i < 5; ++i)
        radios_[i]->setChecked(kChoices[i] == selection_.Active());

    // Only the radio turning on recomputes, so switching choices recomputes once, not once per
    // radio.
    for (QRadioButton* radio : radios_)
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Recompute();
        });
    // Counts are clamped when editing ends, not on each keystroke, so a half-typed number is not
    // corrected while the user types.
    connect(first_, &QLineEdit::editingFinished, this, [this] { FinishCountEdit(first_); });
    connect(last_, &QLineEdit::editingFinished, this, [this] { FinishCountEdit(last_); });
    connect(custom_, &QLineEdit::editingFinished, this, &SDlgSelectPdfPage::Recompute);
    connect(oddEven_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SDlgSelectPdfPage::Recompute);
    // The setting is written as soon as the box toggles, so it stays changed even when the dialog
    // is then cancelled.
    connect(applyAll_, &QCheckBox::toggled, this, [](bool on) { SetApplySelectionToAll(on); });
    connect(Find<QPushButton>("btnOk"), &QPushButton::clicked, this, [this] {
        // Reads the controls once more so that the stored selection matches what is shown.
        Recompute();
        EndDialog(IDOK);
    });
    connect(Find<QPushButton>("btnCancel"), &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    ConnectCloseButtons();
    Recompute();
    // Taken after Recompute and all setText calls, so the setup itself does not count as an edit.
    shownAtOpening_ = Shown();
    NameForAccessibility(this);
}

const CPageSelection& SDlgSelectPdfPage::Chosen() const
{
    // For example, a shared "last 20" fitted to a 10-page file shows 10; left untouched, OK keeps
    // 20.
    return Shown() == shownAtOpening_ ? given_ : selection_;
}

QStringList SDlgSelectPdfPage::Shown() const
{
    // Stops at 4 without testing the last radio, so both custom and no checked radio read as 4.
    int choice = 0;
    while (choice < 4 && !radios_[choice]->isChecked())
        ++choice;
    return {QString::number(choice), first_->text(), last_->text(), QString::number(oddEven_->currentIndex()),
            custom_->text()};
}

bool SDlgSelectPdfPage::ApplyToAll() const
{
    return applyAll_->isChecked();
}

void SDlgSelectPdfPage::FinishCountEdit(QLineEdit* edit)
{
    // A count of 0 would name no page; it is taken as 1 like a negative one.
    const int value = std::clamp(edit->text().toInt(), 1, std::max(selection_.pageCount, 1));
    edit->setText(QString::number(value));
    Recompute();
}

void SDlgSelectPdfPage::EnableInputs()
{
    first_->setEnabled(radios_[1]->isChecked());
    last_->setEnabled(radios_[2]->isChecked());
    oddEven_->setEnabled(radios_[3]->isChecked());
    custom_->setEnabled(radios_[4]->isChecked());
}

void SDlgSelectPdfPage::Recompute()
{
    for (int i = 0; i < 5; ++i)
        if (radios_[i]->isChecked())
            selection_.Choose(kChoices[i]);
    // At least 1, so that std::clamp gets lo <= hi even for a file of 0 pages.
    const int cap = std::max(selection_.pageCount, 1);
    selection_.firstCount = std::clamp(first_->text().toInt(), 1, cap);
    selection_.lastCount = std::clamp(last_->text().toInt(), 1, cap);
    selection_.odd = oddEven_->currentIndex() == 0;
    selection_.customText = ToUtf8(custom_->text());
    // Fills selectedCount, which the label below shows.
    selection_.Recompute();
    EnableInputs();
    if (selected_)
        selected_->setText(QString::number(selection_.selectedCount) + Tr("页"));
}

bool EditPageSelection(CPDF2ImageFileItem& item)
{
    SDlgSelectPdfPage dialog(EffectivePageSelection(item.PageSelection()), item.pageCount);
    if (dialog.DoModal() != IDOK)
        return false;
    item.SetPageSelection(dialog.Chosen());
    // Reads the global flag that the checkbox sets live, not the dialog's own state.
    if (ApplySelectionToAll())
        SetSharedPageSelection(dialog.Chosen());
    return true;
}

} // namespace pictavo
