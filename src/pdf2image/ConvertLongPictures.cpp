// Long pictures. Top to bottom, pages are drawn on every core and their rows stream into the
// one encoder in page order; left to right, the picture is written in bands of rows, every
// page drawing its slice of the band. Either way the pixels held stay within the budget.
#include "pdf2image/ConvertRun.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace pictavo {

namespace {

// Rows drawn but not yet encoded, counted in bytes per team member.
class BandQueue {
public:
    // A run of rows from one page. It carries the member that drew it and the bytes that member
    // reserved, so the consumer can give the bytes back to the right member.
    struct Band {
        CRasterBitmap rows;
        int member = 0;
        std::int64_t bytes = 0;
    };

    // One slot per page of the group and one byte count per team member; share_ is each member's
    // limit.
    BandQueue(std::size_t pages, int members, std::int64_t share)
        : slots_(pages), held_(static_cast<std::size_t>(members)), share_(share)
    {
    }

    // Waits until `member` may hold `bytes` more (always when it holds nothing); false on stop.
    bool Reserve(int member, std::int64_t bytes, const std::function<bool()>& stop)
    {
        std::unique_lock lock(lock_);
        std::int64_t& held = held_[static_cast<std::size_t>(member)];
        // The timed wait re-checks stop() even when no one notifies. Example: with share 100, a
        // member holding 0 may take 150, while one holding 60 and asking for 50 waits for a
        // Release.
        while (held > 0 && held + bytes > share_ && !stop())
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        // Checked after the loop so a stop adds nothing to the count.
        if (stop())
            return false;
        held += bytes;
        return true;
    }

    void Release(int member, std::int64_t bytes)
    {
        std::lock_guard lock(lock_);
        held_[static_cast<std::size_t>(member)] -= bytes;
        // notify_all, because both Reserve waiters and Pop waiters sleep on this one condition.
        changed_.notify_all();
    }

    void Push(std::size_t page, Band band)
    {
        std::lock_guard lock(lock_);
        // Only the member that claimed this page pushes to its slot, so its bands queue top to
        // bottom.
        slots_[page].bands.push_back(std::move(band));
        changed_.notify_all();
    }

    void Done(std::size_t page)
    {
        std::lock_guard lock(lock_);
        // Lets Pop tell a page that is still drawing from one that is finished.
        slots_[page].done = true;
        changed_.notify_all();
    }

    // The next band of `page`: true with `band` set, false when the page has no more (`band`
    // empty) or on stop.
    bool Pop(std::size_t page, Band& band, const std::function<bool()>& stop)
    {
        std::unique_lock lock(lock_);
        Slot& slot = slots_[page];
        while (slot.bands.empty() && !slot.done && !stop())
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        // Bands pushed before Done are still handed out, because emptiness decides the result, not
        // done. On stop, the queued bands stay unpopped.
        if (stop() || slot.bands.empty())
            return false;
        band = std::move(slot.bands.front());
        slot.bands.pop_front();
        return true;
    }

private:
    struct Slot {
        std::deque<Band> bands;
        bool done = false;
    };
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::int64_t> held_;
    std::int64_t share_;
};

// How a page of the group is drawn: at the file's resolution when it already has the picture's
// cross size, else stretched to its place.
std::optional<PageRaster> PlaceOf(CPdfDocument& doc, const LongPicturePage& page, const LongPictureGroup& group,
                                  bool horizontal, int dpi)
{
    // The cross size is height for a left-to-right picture and width for a top-to-bottom one. A
    // page that does not match is stretched to its planned extent along the picture and to the
    // group's cross size. Page numbers are 1-based and the document's are 0-based.
    if (horizontal ? page.size.height == group.height : page.size.width == group.width)
        return doc.Raster(page.page - 1, dpi);
    if (horizontal)
        return doc.RasterStretched(page.page - 1, static_cast<int>(page.extent), static_cast<int>(group.height));
    return doc.RasterStretched(page.page - 1, static_cast<int>(group.width), static_cast<int>(page.extent));
}

} // namespace

void ConvertRun::LongPictures(CPdfDocument& doc, const CPageRanges& pages)
{
    LongPictureLimits limits;
    limits.mime = std::string(mime_);
    limits.horizontal = p_.horizontal;
    limits.pagesPerPicture = p_.pagesPerPicture;
    // Page sizes are measured at the output resolution. The cancel flag lets planning end early,
    // which is reported as Cancelled.
    LongPicturePlan plan = PlanLongPictures(
        pages, [&](int page) { return doc.PageSize(page - 1, p_.dpi); }, limits, &owner_.cancel_);
    switch (plan.error) {
    case LongPicturePlan::Error::None:
        break;
    case LongPicturePlan::Error::Cancelled:
        return;
    case LongPicturePlan::Error::PageUnreadable:
        Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
        return;
    case LongPicturePlan::Error::PageTooLarge:
        Fail(kConvertErrorSave, kConvertTextSaveFailed);
        return;
    }
    std::size_t largest = 0;
    for (const LongPictureGroup& g : plan.groups)
        largest = std::max(largest, g.pages.size());
    // The largest group's page count goes to RenderTeamSize, so the team is sized for the most
    // pages any one picture draws.
    CRenderTeam team(doc, RenderTeamSize(p_.renderThreads, static_cast<std::int64_t>(largest)));
    double before = 0;
    for (std::size_t g = 0; g < plan.groups.size() && !Stopping(); ++g) {
        std::string stem = p_.baseName;
        // A single picture keeps the base name. Several pictures get a number appended, e.g.
        // "doc1", "doc2", "doc3".
        if (plan.groups.size() > 1)
            stem += std::to_string(g + 1);
        const LongPictureGroup& group = plan.groups[g];
        bool ok = p_.horizontal ? HorizontalPicture(team, group, stem, before)
                                : VerticalPicture(team, group, stem, before);
        if (!ok)
            return;
        // Pages from finished pictures, so progress keeps counting across groups.
        before += static_cast<double>(group.pages.size());
    }
}

bool ConvertRun::VerticalPicture(CRenderTeam& team, const LongPictureGroup& group, const std::string& stem,
                                 double before)
{
    CAtomicOutput out;
    std::unique_ptr<CImageEncoder> encoder;
    if (!OpenPicture(out, encoder, static_cast<int>(group.width), static_cast<int>(group.height)))
        return false;
    // The budget is split evenly between members, so each BandQueue reservation is measured
    // against one share.
    std::int64_t share = Budget() / team.Size();
    BandQueue queue(group.pages.size(), team.Size(), share);
    std::atomic<std::size_t> next{0};
    auto stop = [this] { return Stopping(); };
    team.Start([&](CPdfDocument& doc, int member) {
        // Pages are claimed in rising order, so the lowest pages, which the consumer needs first,
        // are always the earliest being drawn.
        for (std::size_t k; (k = next++) < group.pages.size() && !Stopping();) {
            std::optional<PageRaster> raster = PlaceOf(doc, group.pages[k], group, false, p_.dpi);
            if (!raster) {
                Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
                return;
            }
            // Half a share a slice, so that one slice is drawn while the one before is encoded.
            std::int64_t rowBytes = RenderRowBytes(raster->width);
            // A page that fits in half a share is drawn as one slice with no extra reservation. A
            // larger page is cut into slices of SliceRows rows, and each slice reserves 4 more
            // rows.
            bool whole = rowBytes * raster->height <= share / 2;
            int rows = whole ? raster->height : SliceRows(raster->width, share / 2);
            for (int top = 0; top < raster->height; top += rows) {
                int n = std::min(rows, raster->height - top);
                std::int64_t bytes = rowBytes * (n + (whole ? 0 : 4));
                if (!queue.Reserve(member, bytes, stop))
                    return;
                CRasterBitmap slice = doc.RenderRows(*raster, top, n, abort_);
                if (slice.IsNull()) {
                    // Gives back the reservation of a slice that was never pushed, so it cannot
                    // keep blocking this member.
                    queue.Release(member, bytes);
                    FailUnlessStopping(kConvertErrorGeneral, kConvertTextRenderFailed);
                    return;
                }
                queue.Push(k, {std::move(slice), member, bytes});
            }
            queue.Done(k);
        }
    });
    // This thread is the only consumer and takes pages strictly in index order, so rows reach the
    // encoder top to bottom whatever order the members finish in.
    for (std::size_t k = 0; k < group.pages.size() && !Stopping(); ++k) {
        BandQueue::Band band;
        while (queue.Pop(k, band, stop)) {
            bool written = WriteRows(*encoder, band.rows);
            // The pixels are dropped before Release, so the freed budget matches memory that is
            // really gone.
            band.rows = {};
            queue.Release(band.member, band.bytes);
            if (!written)
                FailUnlessStopping(kConvertErrorSave, kConvertTextSaveFailed);
        }
        if (!Stopping())
            Progress(before + static_cast<double>(k + 1));
    }
    // The team must finish before returning, since its work reads the queue, the counter and the
    // group from this frame.
    team.Wait();
    if (Stopping())
        return false;
    if (!encoder->Finish())
        return Fail(kConvertErrorSave, kConvertTextSaveFailed);
    return Name(out, stem);
}

bool ConvertRun::HorizontalPicture(CRenderTeam& team, const LongPictureGroup& group, const std::string& stem,
                                   double before)
{
    int width = static_cast<int>(group.width);
    int height = static_cast<int>(group.height);
    CAtomicOutput out;
    std::unique_ptr<CImageEncoder> encoder;
    if (!OpenPicture(out, encoder, width, height))
        return false;
    std::vector<int> offsets;  // where each page starts in the picture
    std::int64_t widest = 0;
    int x = 0;
    for (const LongPicturePage& page : group.pages) {
        offsets.push_back(x);
        x += static_cast<int>(page.extent);
        widest = std::max(widest, page.extent);
    }
    // A band of the picture plus a slice of a page for every member, with its margins.
    std::int64_t perRow = width * std::int64_t{3} + team.Size() * RenderRowBytes(widest);
    // Example: if the budget covers 100 such rows, bands hold 96 rows. A budget too small for 5
    // rows still gives bands of 1 row, and no band is taller than the picture.
    int rows = static_cast<int>(std::clamp<std::int64_t>(Budget() / perRow - 4, 1, height));
    // Allocated once and refilled for every band.
    CRasterBitmap band(width, rows);
    if (band.IsNull())
        return Fail(kConvertErrorGeneral, kConvertTextLoadPageFailed);
    for (int top = 0; top < height; top += rows) {
        int n = std::min(rows, height - top);
        std::atomic<std::size_t> next{0};
        // Every page draws the same rows top..top+n of its own raster into the shared band.
        team.Run([&](CPdfDocument& doc, int) {
            for (std::size_t k; (k = next++) < group.pages.size() && !Stopping();) {
                std::optional<PageRaster> raster = PlaceOf(doc, group.pages[k], group, true, p_.dpi);
                CRasterBitmap slice =
                    raster ? doc.RenderRows(*raster, top, n, abort_, CPdfDocument::Pixels::Lent) : CRasterBitmap();
                if (slice.IsNull()) {
                    FailUnlessStopping(kConvertErrorGeneral, kConvertTextRenderFailed);
                    return;
                }
                // Pages cover disjoint column ranges starting at their offsets, so members copy
                // into the band without a lock.
                for (int y = 0; y < n; ++y)
                    std::memcpy(band.MutableRow(y) + static_cast<std::ptrdiff_t>(offsets[k]) * 3, slice.Row(y),
                                static_cast<std::size_t>(slice.Width()) * 3);
            }
        });
        if (Stopping())
            return false;
        // A view of the band's first n rows that shares its pixels; the last band can be shorter
        // than rows.
        CRasterBitmap filled(width, n, band.Stride(), band.Row(0), band.Keeper());
        if (!WriteRows(*encoder, filled))
            return FailUnlessStopping(kConvertErrorSave, kConvertTextSaveFailed);
        // Fractional progress. Example: a 4-page picture 1000 rows tall, written down to row 500,
        // counts as before + 2 pages.
        Progress(before + static_cast<double>(group.pages.size()) * (top + n) / height);
    }
    if (!encoder->Finish())
        return Fail(kConvertErrorSave, kConvertTextSaveFailed);
    return Name(out, stem);
}

} // namespace pictavo
