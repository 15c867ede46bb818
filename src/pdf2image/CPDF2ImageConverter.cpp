/*
 * Converts one PDF on a worker. ConvertRun opens the document, turns the page-range text into a
 * list of pages and either stacks them into long pictures or draws single pages on a team of
 * renderers. In the single-page case, OrderedNames lets members draw ahead, but only up to four
 * pages per member beyond the first unnamed picture, and names the finished pictures strictly in
 * page order. Pages larger than a member's share of the pixel budget are drawn and encoded in row
 * slices. On failure or cancel the outputs are deleted and reported.
 */
#include "pdf2image/CPDF2ImageConverter.h"

#include "pdf2image/ConvertRun.h"
#include "framework/SourceFile.h"
#include "pdf2image/PageRange.h"
#include "pdf2image/RemoteConvert.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>

namespace pictavo {

namespace {

// Pictures of one file that are complete but wait for an earlier page to be named first.
class OrderedNames {
public:
    // Pages may be taken this far ahead of the first picture not yet named.
    explicit OrderedNames(std::size_t window) : window_(window) {}

    // The next position to draw; `count` when there is none left or `stop` says so.
    std::size_t Take(std::size_t count, const std::function<bool()>& stop)
    {
        std::unique_lock lock(lock_);
        // Waits while the next position is a full window ahead of the head, e.g. window 8 with
        // head 0 blocks position 8 until picture 0 is named. The 20 ms wait notices a stop without
        // any notify.
        while (next_ < count && next_ >= head_ + window_ && !stop())
            advanced_.wait_for(lock, std::chrono::milliseconds(20));
        if (next_ >= count || stop())
            return count;
        return next_++;
    }

    // Hands over the complete picture at `position`; the thread that completes the run of
    // pictures at the head names them, in order, through `name`.
    void Put(std::size_t position, CAtomicOutput out, const std::function<void(std::size_t, CAtomicOutput&)>& name)
    {
        {
            std::lock_guard lock(lock_);
            ready_.emplace(position, std::move(out));
            // Only one thread names at a time; the others just leave their picture in ready_ for
            // it.
            if (naming_)
                return;
            naming_ = true;
        }
        for (;;) {
            CAtomicOutput next;
            std::size_t at = 0;
            {
                std::lock_guard lock(lock_);
                // Naming goes on while the head's picture is ready and stops at the first gap; the
                // thread that later fills the gap takes over.
                auto it = ready_.find(head_);
                if (it == ready_.end()) {
                    naming_ = false;
                    return;
                }
                next = std::move(it->second);
                ready_.erase(it);
                at = head_;
            }
            // Called outside the lock so that other members can Put and Take while a file is being
            // named.
            name(at, next);
            std::lock_guard lock(lock_);
            ++head_;
            // Wakes members blocked in Take, whose window has just moved by one.
            advanced_.notify_all();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable advanced_;
    std::map<std::size_t, CAtomicOutput> ready_;
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t head_ = 0;
    bool naming_ = false;
};

} // namespace

// abort_ is passed to the renderer so that a stop is noticed inside a page.
ConvertRun::ConvertRun(CPDF2ImageConverter& owner, const CPDF2ImageConvertParam& p)
    : owner_(owner), p_(p), mime_(MimeTypeForExtension(p.extension)), mode_(OutputModeFor({p.sourcePath})),
      abort_([this] { return Stopping(); })
{
}

std::vector<std::string> ConvertRun::Run()
{
    try {
        Convert();
    } catch (...) {  // out of memory and the like: the file fails, the program goes on
        Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
    }
    // When a run both failed and was cancelled, the failure is reported first and the user stop
    // second.
    if (failed_ || Cancelled()) {
        DeleteOutputs();
        if (failed_)
            Report(failCode_, failMessage_);
        if (Cancelled())
            Report(kConvertErrorGeneral, kConvertTextUserStopped);
    }
    return std::move(outputs_);
}

void ConvertRun::Convert()
{
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Open(p_.sourcePath);
    if (!doc) {
        Fail(kConvertErrorGeneral, kConvertTextParseFailed);
        return;
    }
    int count = doc->PageCount();
    CPageRanges pages = ParsePageRange(count, p_.pageRange).Normalized();
    // A range that selects nothing falls back to every page, e.g. 5 pages give {1, 5, 1}.
    if (pages.Empty() && count > 0)
        pages = CPageRanges({{1, count, 1}});
    total_ = pages.Count();
    // A document with no pages returns an empty list without reporting any error.
    if (total_ == 0)
        return;
    if (p_.longPicture) {
        LongPictures(*doc, pages);
        return;
    }
    std::vector<int> list;
    list.reserve(static_cast<std::size_t>(total_));
    // Returning false ends the enumeration on cancel, and the partial list is then never drawn.
    pages.ForEach([&](int page) {
        list.push_back(page);
        return !Cancelled();
    });
    if (!Cancelled())
        SinglePages(*doc, list);
}

void ConvertRun::SinglePages(CPdfDocument& doc, const std::vector<int>& pages)
{
    CRenderTeam team(doc, RenderTeamSize(p_.renderThreads, static_cast<std::int64_t>(pages.size())));
    // Each member gets an equal slice of the budget, e.g. 512 MiB over 4 members gives 128 MiB
    // each.
    std::int64_t share = Budget() / team.Size();
    OrderedNames names(static_cast<std::size_t>(team.Size()) * 4);
    auto name = [&](std::size_t at, CAtomicOutput& out) {
        // Files are named after the 1-based page number, and progress counts the pictures named so
        // far (at + 1).
        if (!Stopping() && Name(out, std::to_string(pages[at])))
            Progress(static_cast<double>(at + 1));
    };
    team.Run([&](CPdfDocument& member, int) {
        for (;;) {
            std::size_t at = names.Take(pages.size(), [this] { return Stopping(); });
            if (at >= pages.size())
                return;
            CAtomicOutput out;
            // A failed page ends only this member's loop.
            if (!WritePage(member, pages[at], share, out))
                return;
            names.Put(at, std::move(out), name);
        }
    });
}

bool ConvertRun::WritePage(CPdfDocument& doc, int page, std::int64_t share, CAtomicOutput& out)
{
    // Page numbers are 1-based, while the document counts from 0.
    std::optional<PageRaster> raster = doc.Raster(page - 1, p_.dpi);
    if (!raster)
        return Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
    // The size is checked against the format before any output file is opened.
    if (!FormatCanHold(mime_, raster->width, raster->height))
        return Fail(kConvertErrorSave, kConvertTextSaveFailed);
    std::unique_ptr<CImageEncoder> encoder;
    if (!OpenPicture(out, encoder, raster->width, raster->height))
        return false;
    if (!WriteSlices(doc, *raster, share, *encoder))
        return false;
    return encoder->Finish() || FailUnlessStopping(kConvertErrorSave, kConvertTextSaveFailed);
}

bool ConvertRun::WriteSlices(CPdfDocument& doc, const PageRaster& raster, std::int64_t share, CImageEncoder& encoder)
{
    bool whole = RenderRowBytes(raster.width) * raster.height <= share;
    int rows = whole ? raster.height : SliceRows(raster.width, share);
    for (int top = 0; top < raster.height; top += rows) {
        CRasterBitmap slice =
            doc.RenderRows(raster, top, std::min(rows, raster.height - top), abort_, CPdfDocument::Pixels::Lent);
        if (slice.IsNull())
            return FailUnlessStopping(kConvertErrorGeneral, kConvertTextRenderFailed);
        if (!WriteRows(encoder, slice))
            return FailUnlessStopping(kConvertErrorSave, kConvertTextSaveFailed);
    }
    return true;
}

std::vector<std::string> CPDF2ImageConverter::ConvertFile(const CPDF2ImageConvertParam& params)
{
    // The flag is reset at the start, so a Cancel that comes before this call has no effect.
    cancel_ = false;
    // The program hands the file to a worker; the worker converts it here.
    if (!InWorker())
        return ConvertInWorker(params, cancel_, progress_, error_);
    return ConvertRun(*this, params).Run();
}

} // namespace pictavo
