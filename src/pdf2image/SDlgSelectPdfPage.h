#pragma once
// The page-selection dialog of one PDF: all pages, the first or last N, odd or even pages, or
// a custom list, and whether the choice applies to all files.
#include "ui/dialogs/SDlgBase.h"
#include "pdf2image/PageSelection.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace pictavo {

class CPDF2ImageFileItem;

class SDlgSelectPdfPage : public SDlgBase {
    Q_OBJECT

public:
    // `selection` is shown fitted to a file of `pageCount` pages.
    SDlgSelectPdfPage(const CPageSelection& selection, int pageCount);

    // The selection as the dialog shows it, fitted to the file.
    const CPageSelection& Selection() const { return selection_; }
    // What OK stores: the shown selection once edited, else `selection` as it was given (a
    // choice applied to all files and fitted to a shorter one stays as it was made).
    const CPageSelection& Chosen() const;
    bool ApplyToAll() const;
    // Reads the controls into the selection and shows the selected count.
    void Recompute();

private:
    void EnableInputs();
    void FinishCountEdit(QLineEdit* edit);
    // What the controls show, to tell an edit from none.
    QStringList Shown() const;

    CPageSelection given_;
    CPageSelection selection_;
    QStringList shownAtOpening_;
    QRadioButton* radios_[5] = {};
    QLineEdit* first_ = nullptr;
    QLineEdit* last_ = nullptr;
    QComboBox* oddEven_ = nullptr;
    QLineEdit* custom_ = nullptr;
    QCheckBox* applyAll_ = nullptr;
    QLabel* selected_ = nullptr;
};

// Opens the dialog for the item (the shared selection when it applies to all files); on OK
// the item, and with apply-to-all the shared selection, take the edit. True on OK.
bool EditPageSelection(CPDF2ImageFileItem& item);

} // namespace pictavo
