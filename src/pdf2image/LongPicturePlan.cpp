/*
 * Splits pages into long pictures using only their pixel sizes. PlanLongPictures feeds the pages
 * in order to a GroupBuilder, which tracks the picture's cross side and the summed extent along
 * the stacking axis. When a page would break a limit, the current group is closed and the page
 * starts a new one. An unreadable page, a page that cannot fit even alone, or a cancel ends the
 * plan with an error and no groups.
 */
#include "pdf2image/LongPicturePlan.h"

#include <algorithm>
#include <utility>

namespace pictavo {

namespace {

// Page extent along the stacking axis once its cross side is scaled to `cross`.
std::int64_t Extent(const PixelSize& s, std::int64_t cross, bool horizontal)
{
    std::int64_t along = horizontal ? s.width : s.height;
    std::int64_t own = horizontal ? s.height : s.width;
    if (own == cross)
        return along;
    // Uses truncating division with a floor of 1: a 600×800 page stacked vertically in a 1200-wide
    // picture is 800 × 1200 / 600 = 1600 high.
    return std::max<std::int64_t>(1, along * cross / own);
}

class GroupBuilder {
public:
    explicit GroupBuilder(const LongPictureLimits& limits) : limits_(limits) {}

    bool Empty() const { return group_.pages.empty(); }

    // Adds the page when the picture can still hold it; false leaves the group unchanged.
    bool TryAdd(int page, const PixelSize& size)
    {
        if (limits_.pagesPerPicture > 0 && static_cast<int>(group_.pages.size()) >= limits_.pagesPerPicture)
            return false;
        bool horizontal = limits_.horizontal;
        // An empty group has cross_ 0, so the first page sets the cross side itself. Example: a
        // group holding one 600×800 page (along 800) offered a 1200×1000 page gets cross 1200 and
        // along 1000 + 1600 = 2600.
        std::int64_t cross = std::max(cross_, horizontal ? size.height : size.width);
        std::int64_t along = Extent(size, cross, horizontal);
        if (cross == cross_)
            along += along_;
        else  // a wider (higher) page rescales the pages before it
            for (const LongPicturePage& p : group_.pages)
                along += Extent(p.size, cross, horizontal);
        std::int64_t width = horizontal ? along : cross;
        std::int64_t height = horizontal ? cross : along;
        if (!Fits(width, height))
            return false;
        // Earlier pages are rescaled only after Fits passes, so a refused page leaves every extent
        // as it was.
        if (cross != cross_)
            for (LongPicturePage& p : group_.pages)
                p.extent = Extent(p.size, cross, horizontal);
        group_.pages.push_back({page, size, Extent(size, cross, horizontal)});
        group_.width = width;
        group_.height = height;
        cross_ = cross;
        along_ = along;
        return true;
    }

    LongPictureGroup Take()
    {
        cross_ = along_ = 0;
        return std::exchange(group_, {});
    }

private:
    bool Fits(std::int64_t width, std::int64_t height) const
    {
        if (!FormatCanHold(limits_.mime, width, height))
            return false;
        if (limits_.maxCanvasBytes > 0) {
            // Counts 3 bytes per RGB pixel, computed in double so that large sides cannot
            // overflow; 1200×2600 needs 9,360,000 bytes.
            double bytes = static_cast<double>(width) * 3 * static_cast<double>(height);
            if (bytes > static_cast<double>(limits_.maxCanvasBytes))
                return false;
        }
        return true;
    }

    const LongPictureLimits& limits_;
    LongPictureGroup group_;
    std::int64_t cross_ = 0;
    std::int64_t along_ = 0;
};

} // namespace

LongPicturePlan PlanLongPictures(const CPageRanges& pages,
                                 const std::function<std::optional<PixelSize>(int page)>& sizeOf,
                                 const LongPictureLimits& limits, const std::atomic<bool>* cancel)
{
    LongPicturePlan plan;
    GroupBuilder builder(limits);
    std::int64_t seen = 0;
    pages.ForEach([&](int page) {
        // The atomic is read only on every 256th page.
        if (cancel && (++seen % 256) == 0 && cancel->load()) {
            plan.error = LongPicturePlan::Error::Cancelled;
            return false;
        }
        std::optional<PixelSize> size = sizeOf(page);
        if (!size) {
            plan.error = LongPicturePlan::Error::PageUnreadable;
            plan.failedPage = page;
            return false;
        }
        if (builder.TryAdd(page, *size))
            return true;
        // A refusal by a non-empty group closes that group and retries the page in a fresh one. A
        // refusal by an empty group means the page cannot fit alone.
        if (!builder.Empty()) {
            plan.groups.push_back(builder.Take());
            if (builder.TryAdd(page, *size))
                return true;
        }
        plan.error = LongPicturePlan::Error::PageTooLarge;
        plan.failedPage = page;
        return false;
    });
    if (plan.error == LongPicturePlan::Error::None && !builder.Empty())
        plan.groups.push_back(builder.Take());
    // On any error no groups are returned, not even those completed before it.
    if (plan.error != LongPicturePlan::Error::None)
        plan.groups.clear();
    return plan;
}

} // namespace pictavo
