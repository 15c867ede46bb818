#pragma once
// A file's page choice and the page-range text it stands for.
#include <string>

namespace pictavo {

struct CPageSelection {
    enum class Choice { All, First, Last, OddEven, Custom };

    int pageCount = 0;      // page count of the file the selection was made for
    bool allPages = true;   // "选择全部页码"
    bool firstPages = false;
    int firstCount = 1;
    bool lastPages = false;
    int lastCount = 1;
    bool oddEven = false;
    bool odd = true;        // odd (true) or even (false) pages
    bool custom = false;
    std::string customText;
    int selectedCount = 0;  // pages selected, as the dialog shows it
    std::string rangeText = "1-";

    // The active choice; the all-pages choice when no flag is set.
    Choice Active() const;
    // Selects one choice and clears the other four flags.
    void Choose(Choice choice);

    // Recomputes selectedCount and rangeText for the active choice against `pageCount`
    // (what the dialog does after every change).
    void Recompute();

    // A copy fitted to a file of `filePageCount` pages, as the list and the dialog show it:
    // counts of the active choice capped at the file, selectedCount and rangeText recomputed.
    // A first/last count of 0 counts as 1, which is also how the dialog shows it. A custom
    // list shows the pages the file's conversion renders; where the list was made on a longer
    // file and names pages beyond this one, its text becomes those pages ("2-8" made on 10
    // pages shows "2-5" on a 5-page file).
    CPageSelection FittedTo(int filePageCount) const;

    // The page-range text a conversion of a file of `filePageCount` pages uses. Only the active
    // choice's own count is compared with the file (a leftover count of another choice never
    // changes the range); a custom list is read against the page count stored in the selection
    // (the file's when none is stored).
    std::string RangeTextFor(int filePageCount) const;
};

// The selection that the page-selection dialog marked as applying to all files, and its flag.
// Shared by the list, the dialog (UI thread) and the missions (worker thread).
CPageSelection SharedPageSelection();
void SetSharedPageSelection(const CPageSelection& selection);
bool ApplySelectionToAll();
void SetApplySelectionToAll(bool on);
// The shared selection when it applies to all files, otherwise `own`.
CPageSelection EffectivePageSelection(const CPageSelection& own);

} // namespace pictavo
