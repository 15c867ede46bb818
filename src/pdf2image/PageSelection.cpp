/*
 * Derives a page-range text and a page count from a selection's choice flags, and keeps one
 * selection shared across files. Active resolves the flags by a fixed priority. Recompute and
 * FittedTo fill selectedCount and rangeText, and RangeTextFor gives the text that a conversion
 * parses with ParsePageRange. The shared selection and its apply-to-all flag are function-local
 * statics guarded by one mutex, reached only through the functions at the end.
 */
#include "pdf2image/PageSelection.h"

#include "pdf2image/PageRange.h"

#include <algorithm>
#include <mutex>

namespace pictavo {

namespace {

std::string FirstText(int n) { return "1-" + std::to_string(n); }
// ParsePageRange reads "-3-" as the last three pages.
std::string LastText(int n) { return "-" + std::to_string(n) + "-"; }

// A first/last count that fits a file of `count` pages (unknown count: left uncapped).
int FitCount(int n, int count)
{
    // A count of 0 or below becomes 1, and 8 on a 5-page file becomes 5.
    n = std::max(n, 1);
    return count > 0 ? std::min(n, count) : n;
}

std::mutex& SharedLock()
{
    static std::mutex m;
    return m;
}
CPageSelection& SharedSelection()
{
    static CPageSelection s;
    return s;
}
bool& SharedFlag()
{
    static bool flag = false;
    return flag;
}

} // namespace

CPageSelection::Choice CPageSelection::Active() const
{
    // When several flags are set, First wins over Last, Last over OddEven, and OddEven over
    // Custom; allPages is not consulted here.
    if (firstPages)
        return Choice::First;
    if (lastPages)
        return Choice::Last;
    if (oddEven)
        return Choice::OddEven;
    if (custom)
        return Choice::Custom;
    return Choice::All;
}

void CPageSelection::Choose(Choice choice)
{
    allPages = choice == Choice::All;
    firstPages = choice == Choice::First;
    lastPages = choice == Choice::Last;
    oddEven = choice == Choice::OddEven;
    custom = choice == Choice::Custom;
}

void CPageSelection::Recompute()
{
    switch (Active()) {
    case Choice::All:
        selectedCount = pageCount;
        rangeText = "1-";
        break;
    case Choice::First:
        selectedCount = firstCount;
        rangeText = FirstText(firstCount);
        break;
    case Choice::Last:
        selectedCount = lastCount;
        rangeText = LastText(lastCount);
        break;
    case Choice::OddEven:
        // On 7 pages, odd selects 4 and even selects 3.
        selectedCount = odd ? (pageCount + 1) / 2 : pageCount / 2;
        rangeText = odd ? "odd" : "even";
        break;
    case Choice::Custom: {
        CustomPageList list = ParseCustomPageList(pageCount, customText);
        // A custom text that keeps no page falls back to all pages.
        if (list.pages.Empty()) {
            selectedCount = pageCount;
            rangeText = "1-";
        } else {
            selectedCount = static_cast<int>(list.pages.Count());
            rangeText = PageListText(list.pages);
        }
        break;
    }
    }
}

CPageSelection CPageSelection::FittedTo(int filePageCount) const
{
    CPageSelection s = *this;
    s.pageCount = filePageCount;
    s.firstCount = FitCount(firstCount, filePageCount);
    s.lastCount = FitCount(lastCount, filePageCount);
    if (s.Active() == Choice::Custom) {
        // The pages a conversion of this file renders: a list made on a longer file names
        // pages this file's own reading of the text would drop.
        const std::string range = RangeTextFor(filePageCount);
        const CPageRanges rendered = ParsePageRange(filePageCount, range).Normalized();
        // Example: "1,9" made on 10 pages and fitted to 5 pages. RangeTextFor keeps "1,9", and
        // ParsePageRange caps 9 at 5, so the rendered pages are 1 and 5, while the custom list
        // keeps only page 1. The runs differ, so rangeText and customText both become "1,5".
        if (range == "1-" || rendered.Empty()) {
            s.selectedCount = filePageCount;
            s.rangeText = "1-";
            return s;
        }
        const CustomPageList own = ParseCustomPageList(filePageCount, customText);
        s.selectedCount = static_cast<int>(rendered.Count());
        // When both readings agree, the kept tokens are shown in their typed order.
        s.rangeText = own.pages.Runs() == rendered.Runs() ? own.normalized : PageListText(rendered);
        if (s.rangeText != own.normalized)
            s.customText = s.rangeText;
        return s;
    }
    s.Recompute();
    return s;
}

std::string CPageSelection::RangeTextFor(int filePageCount) const
{
    switch (Active()) {
    case Choice::All:
        return "1-";
    case Choice::First:
        return FirstText(FitCount(firstCount, filePageCount));
    case Choice::Last:
        return LastText(FitCount(lastCount, filePageCount));
    case Choice::OddEven:
        return odd ? "odd" : "even";
    case Choice::Custom: {
        // A selection made for no file in particular reads its list against this one.
        CustomPageList list = ParseCustomPageList(pageCount > 0 ? pageCount : filePageCount, customText);
        return list.normalized.empty() ? std::string("1-") : list.normalized;
    }
    }
    return "1-";
}

CPageSelection SharedPageSelection()
{
    std::lock_guard lock(SharedLock());
    return SharedSelection();
}

void SetSharedPageSelection(const CPageSelection& selection)
{
    std::lock_guard lock(SharedLock());
    SharedSelection() = selection;
}

bool ApplySelectionToAll()
{
    std::lock_guard lock(SharedLock());
    return SharedFlag();
}

void SetApplySelectionToAll(bool on)
{
    std::lock_guard lock(SharedLock());
    SharedFlag() = on;
}

CPageSelection EffectivePageSelection(const CPageSelection& own)
{
    std::lock_guard lock(SharedLock());
    // The flag and the selection are read under one lock, so both come from the same moment.
    return SharedFlag() ? SharedSelection() : own;
}

} // namespace pictavo
