// Splitting long pictures so that each fits its format, from page sizes alone.
#include "pdf2image/LongPicturePlan.h"

#include <gtest/gtest.h>

#include <climits>

namespace pictavo {
namespace {

// Flattens a plan into page numbers per group, so a whole grouping can be compared in one
// expectation.
std::vector<std::vector<int>> PagesOf(const LongPicturePlan& plan)
{
    std::vector<std::vector<int>> out;
    for (const LongPictureGroup& g : plan.groups) {
        out.emplace_back();
        for (const LongPicturePage& p : g.pages)
            out.back().push_back(p.page);
    }
    return out;
}

// Returns a size lookup that gives every page the same pixel size and ignores the page number.
auto Uniform(std::int64_t w, std::int64_t h)
{
    return [=](int) { return std::optional<PixelSize>(PixelSize{w, h}); };
}

TEST(LongPicturePlanTest, FillsEachPictureWithWholePages)
{
    struct Case {
        const char* mime;
        bool horizontal;
        int pagesPerPicture;
        int pages;
        std::vector<std::vector<int>> groups;
    };
    const Case cases[] = {
        // 30 A4 pages at 192 dpi are 67,380 pixels high: past JPEG's 65,500, 29 pages fit.
        {"image/jpeg", false, 0, 30, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                       22, 23, 24, 25, 26, 27, 28, 29}, {30}}},
        {"image/png", false, 0, 30, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                      22, 23, 24, 25, 26, 27, 28, 29, 30}}},
        {"image/jpeg", false, 2, 5, {{1, 2}, {3, 4}, {5}}},
        // 42 pages of 1588 pixels side by side are 66,696 wide: 41 fit.
        {"image/jpeg", true, 0, 42, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                      41}, {42}}},
    };
    for (const Case& c : cases) {
        LongPictureLimits limits;
        limits.mime = c.mime;
        limits.horizontal = c.horizontal;
        limits.pagesPerPicture = c.pagesPerPicture;
        // pagesPerPicture 0 leaves the group size to the format alone, while 2 caps each group at
        // two pages even where JPEG could hold more.
        LongPicturePlan plan = PlanLongPictures(CPageRanges({{1, c.pages, 1}}), Uniform(1588, 2246), limits);
        EXPECT_EQ(plan.error, LongPicturePlan::Error::None);
        EXPECT_EQ(PagesOf(plan), c.groups) << c.mime << " horizontal " << c.horizontal;
        // Each group must pass FormatCanHold on its own; for JPEG the first group is 29 × 2246 =
        // 65,134 rows.
        for (const LongPictureGroup& g : plan.groups)
            EXPECT_TRUE(FormatCanHold(c.mime, g.width, g.height));
    }
}

TEST(LongPicturePlanTest, ScalesPagesToTheWidestPage)
{
    std::map<int, PixelSize> sizes = {{1, {100, 200}}, {2, {200, 100}}, {3, {50, 75}}};
    LongPictureLimits limits;
    LongPicturePlan plan = PlanLongPictures(
        CPageRanges({{1, 3, 1}}), [&](int p) { return std::optional<PixelSize>(sizes.at(p)); }, limits);
    ASSERT_EQ(plan.groups.size(), 1u);
    const LongPictureGroup& g = plan.groups[0];
    EXPECT_EQ(g.width, 200);
    EXPECT_EQ(g.pages[0].extent, 400);  // 200 × 200 / 100
    EXPECT_EQ(g.pages[1].extent, 100);  // its own height
    EXPECT_EQ(g.pages[2].extent, 300);  // trunc(75 × 200 / 50)
    EXPECT_EQ(g.height, 800);

    limits.horizontal = true;
    // Side by side, the tallest page (200) sets the height, and each width scales by 200 over its
    // height: 100 × 200 / 200 = 100, 200 × 200 / 100 = 400, and 50 × 200 / 75 = 133.33, cut to
    // 133.
    plan = PlanLongPictures(CPageRanges({{1, 3, 1}}), [&](int p) { return std::optional<PixelSize>(sizes.at(p)); },
                            limits);
    ASSERT_EQ(plan.groups.size(), 1u);
    EXPECT_EQ(plan.groups[0].height, 200);
    EXPECT_EQ(plan.groups[0].width, 100 + 400 + 133);
}

TEST(LongPicturePlanTest, InMemoryPicturesStayUnderTheCanvasBudget)
{
    LongPictureLimits limits;
    limits.mime = "image/png";
    limits.horizontal = true;
    limits.maxCanvasBytes = 1000 * 3 * 100 * 3;  // three pages of 1000 × 100
    LongPicturePlan plan = PlanLongPictures(CPageRanges({{1, 7, 1}}), Uniform(1000, 100), limits);
    // A fourth page would need 4000 × 100 × 3 = 1,200,000 bytes, over the 900,000 budget, so
    // groups stop at three pages even though PNG's size limit would allow more.
    EXPECT_EQ(PagesOf(plan), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7}}));
}

TEST(LongPicturePlanTest, FailsOnAPageTooLargeOrUnreadable)
{
    LongPictureLimits limits;
    // With default limits, a single page 70,000 pixels wide fails the whole plan, and no groups
    // are returned.
    LongPicturePlan plan = PlanLongPictures(CPageRanges({{1, 3, 1}}), Uniform(70000, 100), limits);
    EXPECT_EQ(plan.error, LongPicturePlan::Error::PageTooLarge);
    EXPECT_TRUE(plan.groups.empty());

    // A file that claims far more pages than it has stops at the first missing one.
    int asked = 0;
    // The range runs to INT_MAX, yet the lookup is called only four times: planning stops at page
    // 4, the first page without a size, and reports it as failedPage.
    plan = PlanLongPictures(CPageRanges({{1, INT_MAX, 1}}), [&](int p) {
        ++asked;
        return p <= 3 ? std::optional<PixelSize>(PixelSize{10, 10}) : std::nullopt;
    }, limits);
    EXPECT_EQ(plan.error, LongPicturePlan::Error::PageUnreadable);
    EXPECT_EQ(plan.failedPage, 4);
    EXPECT_EQ(asked, 4);
}

} // namespace
} // namespace pictavo
