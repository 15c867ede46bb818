// The page-range grammar, the custom-list rule and the page-selection fitting.
#include "pdf2image/PageRange.h"
#include "pdf2image/PageSelection.h"

#include <gtest/gtest.h>

#include <climits>

namespace pictavo {
namespace {

// One row of the grammar table: the document's page count, the range text, and the pages
// ParsePageRange must list for it.
struct RangeCase {
    int count;
    const char* text;
    std::vector<int> pages;  // as found, repeats kept
};

class ParsePageRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ParsePageRangeTest, GivesThePagesInTheOrderFound)
{
    const RangeCase& c = GetParam();
    // The text is added to the failure message so that a failing row names itself among the
    // parameterised cases.
    EXPECT_EQ(ParsePageRange(c.count, c.text).ToVector(), c.pages) << "text: \"" << c.text << "\"";
}

// Worked rows with 10 pages: "-3-" counts back three pages and runs to the end, giving 8-10. "-2"
// alone is only the second page from the end, 9. "-20-3" saturates its start to page 1. "3--2"
// runs from 3 to the second from last, 9. A reversed range such as "8-3" gives nothing, and a page
// count of zero or less gives nothing for any text.
INSTANTIATE_TEST_SUITE_P(Grammar, ParsePageRangeTest, ::testing::Values(
    RangeCase{10, "odd", {1, 3, 5, 7, 9}},
    RangeCase{10, "even", {2, 4, 6, 8, 10}},
    RangeCase{9, "even", {2, 4, 6, 8}},
    RangeCase{1, "even", {}},
    RangeCase{10, "Odd", {}},                   // the words are case-sensitive
    RangeCase{10, " odd", {}},                  // and stand alone
    RangeCase{10, "odd,1", {1}},              // inside a list the word is an unusable token
    RangeCase{10, "-3-", {8, 9, 10}},
    RangeCase{10, "-2", {9}},
    RangeCase{10, "-20-3", {1, 2, 3}},
    RangeCase{10, "8-3", {}},
    RangeCase{10, "1 - 3 , 5", {1, 2, 3, 5}},   // white space inside tokens is dropped
    RangeCase{10, "\t2,\n3", {2, 3}},
    RangeCase{10, "1-", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    RangeCase{10, "2-9999", {2, 3, 4, 5, 6, 7, 8, 9, 10}},
    RangeCase{10, "12", {10}},                  // past the end: the last page
    RangeCase{10, "3,1-2,2", {3, 1, 2, 2}},     // order found, repeats kept
    RangeCase{10, ",,4,,", {4}},
    RangeCase{10, "x,5,1-x,--3,1-2-3,-", {5}},  // unusable tokens are skipped
    RangeCase{10, "3--2", {3, 4, 5, 6, 7, 8, 9}},
    RangeCase{10, "0", {1}},                    // page 0 is the first page, never one past the end
    RangeCase{10, "-0", {1}},
    RangeCase{10, "0-2", {1, 2}},
    RangeCase{4, "1-0", {1}},
    RangeCase{4, "-0-", {1, 2, 3, 4}},
    RangeCase{10, "99999999999999999999", {10}},  // huge numbers saturate
    RangeCase{10, "-99999999999999999999-", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    RangeCase{0, "1-", {}},
    RangeCase{-5, "odd", {}},
    RangeCase{10, "", {}},
    RangeCase{3, "1\xE3\x80\x80-\xC2\xA0" "2", {1, 2}}));  // ideographic and no-break spaces

// Normalized sorts, drops repeats and joins overlapping runs, so "9,5-7,6-8,1" merges 5-7 and 6-8
// into 5-8.
TEST(PageRangesTest, NormalizedSortsAndMergesEachPageOnce)
{
    EXPECT_EQ(ParsePageRange(10, "3,1-2,2").Normalized().ToVector(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ParsePageRange(10, "9,5-7,6-8,1").Normalized().ToVector(), (std::vector<int>{1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ParsePageRange(10, "odd").Normalized().ToVector(), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_TRUE(ParsePageRange(10, "8-3").Normalized().Empty());
}

// A damaged file may claim billions of pages: ranges stay runs, whatever the count.
TEST(PageRangesTest, HugePageCountsStayRuns)
{
    // With INT_MAX pages an open range must stay one run, because listing it page by page would
    // not fit in memory.
    CPageRanges all = ParsePageRange(INT_MAX, "1-").Normalized();
    EXPECT_EQ(all.Count(), INT_MAX);
    EXPECT_EQ(all.Runs().size(), 1u);
    // ToVector takes a limit here, so only the first three pages are listed.
    EXPECT_EQ(all.ToVector(3), (std::vector<int>{1, 2, 3}));

    CPageRanges odd = ParsePageRange(INT_MAX, "odd").Normalized();
    // The sum is done in 64 bits because INT_MAX + 1 overflows int: 2147483648 / 2 gives
    // 1073741824 odd pages.
    EXPECT_EQ(odd.Count(), (static_cast<std::int64_t>(INT_MAX) + 1) / 2);
    EXPECT_EQ(odd.ToVector(2), (std::vector<int>{1, 3}));

    CPageRanges mixed = ParsePageRange(INT_MAX, "1-,-5-,7").Normalized();
    EXPECT_EQ(mixed.Count(), INT_MAX);
    // "-1" alone picks the last page, which must come out as INT_MAX itself without overflowing.
    EXPECT_EQ(ParsePageRange(INT_MAX, "-1").ToVector(), (std::vector<int>{INT_MAX}));

    // Page 5 lies inside the first run, so the merged list still counts INT_MAX pages and prints
    // as one range.
    CustomPageList custom = ParseCustomPageList(INT_MAX, "1-2147483647,5");
    EXPECT_EQ(custom.pages.Count(), INT_MAX);
    EXPECT_EQ(PageListText(custom.pages), "1-2147483647");
}

// One row for the custom-list rule: page count, user text, the expected pages and the expected
// normalized text.
struct CustomCase {
    int count;
    const char* text;
    std::vector<int> pages;
    const char* normalized;
};

class CustomPageListTest : public ::testing::TestWithParam<CustomCase> {};

TEST_P(CustomPageListTest, KeepsOnlyPagesInsideTheDocument)
{
    const CustomCase& c = GetParam();
    CustomPageList list = ParseCustomPageList(c.count, c.text);
    EXPECT_EQ(list.pages.ToVector(), c.pages) << c.text;
    EXPECT_EQ(list.normalized, c.normalized) << c.text;
}

// Unlike the grammar, the custom rule drops tokens rather than clamping them. With 10 pages, "x",
// the reversed "9-5" and the past-the-end "12" vanish, while "4-4" stays. Open ends and page 0 are
// all rejected, as "0,-1,2-,-2" shows. The normalized text keeps the surviving tokens in written
// order with repeats ("6,1,6"), while the pages come out sorted and unique.
INSTANTIATE_TEST_SUITE_P(Rule, CustomPageListTest, ::testing::Values(
    CustomCase{10, "3, 1-2 ,x,9-5,4-4,12", {1, 2, 3, 4}, "3,1-2,4"},
    CustomCase{6, "5-7,abc", {}, ""},
    CustomCase{6, "0,-1,2-,-2", {}, ""},
    CustomCase{6, "6,1,6", {1, 6}, "6,1,6"},
    CustomCase{6, "2-4,3-5", {2, 3, 4, 5}, "2-4,3-5"},
    CustomCase{0, "1", {}, ""},
    CustomCase{6, "", {}, ""}));

TEST(PageListTextTest, WritesShortListsOneByOneAndLongRunsAsRanges)
{
    // Runs of one or two pages are written page by page, and the four-page run 6-9 is written as a
    // range.
    EXPECT_EQ(PageListText(CPageRanges({{1, 1, 1}, {3, 4, 1}, {6, 9, 1}})), "1,3,4,6-9");
    EXPECT_EQ(PageListText(CPageRanges()), "");
}

// Builds a default selection whose only change is the active choice.
CPageSelection Choice(CPageSelection::Choice choice)
{
    CPageSelection s;
    s.Choose(choice);
    return s;
}

TEST(PageSelectionTest, DefaultsSelectAllPages)
{
    CPageSelection s;
    EXPECT_EQ(s.Active(), CPageSelection::Choice::All);
    EXPECT_EQ(s.rangeText, "1-");
    // The default text "1-" does not depend on the file's page count.
    EXPECT_EQ(s.RangeTextFor(7), "1-");
}

TEST(PageSelectionTest, RangeForAFileFitsTheActiveChoiceOnly)
{
    struct Case {
        CPageSelection selection;
        int filePages;
        const char* range;
    };
    CPageSelection first10 = Choice(CPageSelection::Choice::First);
    first10.firstCount = 10;
    CPageSelection last3 = Choice(CPageSelection::Choice::Last);
    last3.lastCount = 3;
    CPageSelection last0 = Choice(CPageSelection::Choice::Last);
    last0.lastCount = 0;
    CPageSelection first0 = Choice(CPageSelection::Choice::First);
    first0.firstCount = 0;
    CPageSelection oddWithLeftovers = Choice(CPageSelection::Choice::OddEven);
    oddWithLeftovers.firstCount = 50;  // left from an earlier first-N choice
    oddWithLeftovers.lastCount = 50;
    oddWithLeftovers.selectedCount = 40;  // made for a longer file
    CPageSelection even = Choice(CPageSelection::Choice::OddEven);
    even.odd = false;
    CPageSelection custom = Choice(CPageSelection::Choice::Custom);
    custom.pageCount = 10;
    custom.customText = "3, 1-2 ,x,9-5";
    CPageSelection customNothing = Choice(CPageSelection::Choice::Custom);
    customNothing.pageCount = 6;
    customNothing.customText = "5-7,abc";
    // Each count is fitted to the file: three last pages of a two-page file become "-2-", and a
    // zero count is raised to one page ("-1-", "1-1"). Leftover counts of inactive choices are
    // ignored. A custom text that selects nothing falls back to all pages, and a file of 0 pages
    // keeps the uncapped "1-10".
    const Case cases[] = {
        {first10, 4, "1-4"},  {first10, 40, "1-10"}, {last3, 2, "-2-"},     {last3, 9, "-3-"},
        {last0, 9, "-1-"},    {first0, 9, "1-1"},    {oddWithLeftovers, 4, "odd"},
        {even, 4, "even"},    {custom, 4, "3,1-2"},  {customNothing, 6, "1-"},
        {first10, 0, "1-10"},  // an unknown page count leaves the count to the renderer's capping
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.selection.RangeTextFor(c.filePages), c.range) << c.range;
}

TEST(PageSelectionTest, FittedCopyCapsCountsAndRecomputes)
{
    CPageSelection first = Choice(CPageSelection::Choice::First);
    first.firstCount = 10;
    first.lastCount = 12;
    // FittedTo returns a copy in which both counts are capped to the page count, even the count of
    // the inactive Last choice.
    CPageSelection fitted = first.FittedTo(4);
    EXPECT_EQ(fitted.pageCount, 4);
    EXPECT_EQ(fitted.firstCount, 4);
    EXPECT_EQ(fitted.lastCount, 4);
    EXPECT_EQ(fitted.selectedCount, 4);
    EXPECT_EQ(fitted.rangeText, "1-4");

    CPageSelection odd = Choice(CPageSelection::Choice::OddEven);
    odd.firstCount = 10;
    // The odd pages of a five-page file are 1, 3 and 5; the even pages, 2 and 4, make two.
    EXPECT_EQ(odd.FittedTo(5).selectedCount, 3);
    EXPECT_EQ(odd.FittedTo(5).rangeText, "odd");
    odd.odd = false;
    EXPECT_EQ(odd.FittedTo(5).selectedCount, 2);

    CPageSelection custom = Choice(CPageSelection::Choice::Custom);
    custom.customText = "3, 1-2 ,x,9-5,4-4,12";
    CPageSelection c = custom.FittedTo(10);
    EXPECT_EQ(c.rangeText, "3,1-2,4");
    EXPECT_EQ(c.selectedCount, 4);
    custom.customText = "5-7,abc";
    c = custom.FittedTo(6);
    // A custom text that keeps no page selects all pages, so the selected count is the whole file.
    EXPECT_EQ(c.rangeText, "1-");
    EXPECT_EQ(c.selectedCount, 6);

    CPageSelection all;
    all.selectedCount = 99;
    // A stale selected count of 99 is replaced by the file's three pages.
    EXPECT_EQ(all.FittedTo(3).selectedCount, 3);
}

TEST(PageSelectionTest, RecomputeWritesTheDialogTexts)
{
    CPageSelection s;
    s.pageCount = 10;
    s.Choose(CPageSelection::Choice::Last);
    s.lastCount = 3;
    // Recompute follows each change of choice or count here, because the test expects rangeText
    // and selectedCount to be written by it.
    s.Recompute();
    EXPECT_EQ(s.rangeText, "-3-");
    EXPECT_EQ(s.selectedCount, 3);
    s.Choose(CPageSelection::Choice::Custom);
    s.customText = "7,1-3";
    s.Recompute();
    EXPECT_EQ(s.rangeText, "1-3,7");
    EXPECT_EQ(s.selectedCount, 4);
    // Choose sets the flag of the new choice and clears the flag of the old one.
    EXPECT_TRUE(s.custom);
    EXPECT_FALSE(s.lastPages);
}

TEST(PageSelectionTest, SharedSelectionAppliesOnlyWhenMarked)
{
    CPageSelection own = Choice(CPageSelection::Choice::OddEven);
    CPageSelection shared = Choice(CPageSelection::Choice::First);
    shared.firstCount = 2;
    // The shared selection and the apply-to-all mark live outside any selection, so the test
    // restores both defaults at its end for the tests that follow.
    SetSharedPageSelection(shared);
    SetApplySelectionToAll(false);
    // Unmarked, a file keeps its own odd/even choice; once marked, the shared first-two choice
    // replaces it.
    EXPECT_TRUE(EffectivePageSelection(own).oddEven);
    SetApplySelectionToAll(true);
    EXPECT_TRUE(EffectivePageSelection(own).firstPages);
    EXPECT_EQ(EffectivePageSelection(own).firstCount, 2);
    SetApplySelectionToAll(false);
    SetSharedPageSelection(CPageSelection());
}

} // namespace
} // namespace pictavo
