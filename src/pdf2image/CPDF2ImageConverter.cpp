#include "pdf2image/CPDF2ImageConverter.h"

#include "framework/Naming.h"
#include "pdf2image/LongPicturePlan.h"
#include "pdf2image/PageRange.h"
#include "pdf2image/PdfDocument.h"
#include "pdf2image/Raster.h"
#include "pdf2image/WorkQueue.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace pictavo {

namespace {

constexpr int kRowChunk = 64;

enum class JobError { None = 0, LoadPage = 1, Save = 3 };

} // namespace

// One ConvertFile call: the document, the outputs so far and the first failure.
class ConvertRun {
public:
    ConvertRun(CPDF2ImageConverter& owner, const CPDF2ImageConvertParam& p)
        : owner_(owner), p_(p), mime_(MimeTypeForExtension(p.extension))
    {
    }

    std::vector<std::string> Run()
    {
        try {
            Convert();
        } catch (...) {  // out of memory and the like: the file fails, the program goes on
            Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
        }
        if (failed_ || Cancelled()) {
            DeleteOutputs();
            if (Cancelled())
                Report(kConvertErrorGeneral, kConvertTextUserStopped);
        }
        return std::move(outputs_);
    }

private:
    void Convert()
    {
        std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(ReadFileBytes(p_.sourcePath));
        if (!doc) {
            Fail(kConvertErrorGeneral, kConvertTextParseFailed);
            return;
        }
        int count = doc->PageCount();
        CPageRanges pages = ParsePageRange(count, p_.pageRange).Normalized();
        if (pages.Empty() && count > 0)
            pages = CPageRanges({{1, count, 1}});
        total_ = pages.Count();
        if (total_ == 0)
            return;
        if (p_.longPicture)
            LongPictures(*doc, pages);
        else
            SinglePages(*doc, pages);
    }

    void SinglePages(const CPdfDocument& doc, const CPageRanges& pages)
    {
        int workers = EncoderThreadCount();
        CWorkQueue queue(workers, workers);
        bool stopped = !pages.ForEach([&](int page) {
            if (Cancelled())
                return false;
            CRasterBitmap bitmap = doc.RenderPage(page - 1, p_.dpi);
            if (bitmap.IsNull())
                return Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
            if (Cancelled())
                return false;
            if (!FormatCanHold(mime_, bitmap.Width(), bitmap.Height()))
                return Fail(kConvertErrorSave, kConvertTextSaveFailed);
            std::string path = Reserve(std::to_string(page));
            if (path.empty())
                return Fail(kConvertErrorSave, kConvertTextSaveFailed);
            queue.Submit([this, bitmap = std::move(bitmap), path](const std::atomic<bool>& abort) {
                std::unique_ptr<CImageEncoder> encoder = FindEncoder(mime_);
                if (!encoder || !encoder->Open(path, bitmap.Width(), bitmap.Height(), p_.dpi) ||
                    !WriteRows(*encoder, bitmap, abort) || !encoder->Finish())
                    return JobFailed(JobError::Save);
                PageDone();
                return true;
            });
            return !queue.Failed();
        });
        if (stopped && (failed_ || Cancelled())) {
            queue.Abort();
            return;
        }
        if (!queue.Finish())
            FailFromJobs();
    }

    void LongPictures(const CPdfDocument& doc, const CPageRanges& pages)
    {
        LongPictureLimits limits;
        limits.mime = std::string(mime_);
        limits.horizontal = p_.horizontal;
        limits.pagesPerPicture = p_.pagesPerPicture;
        limits.maxCanvasBytes = p_.horizontal ? kMaxCanvasBytes : 0;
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
        for (std::size_t g = 0; g < plan.groups.size(); ++g) {
            if (Cancelled())
                return;
            std::string stem = p_.baseName;
            if (plan.groups.size() > 1)
                stem += std::to_string(g + 1);
            if (!LongPicture(doc, plan.groups[g], stem))
                return;
        }
    }

    // One long picture. Top to bottom, each page's rows go to the encoder as soon as the page is
    // rendered; left to right, pages are drawn into a canvas that is encoded at the end.
    bool LongPicture(const CPdfDocument& doc, const LongPictureGroup& group, const std::string& stem)
    {
        std::string path = Reserve(stem);
        if (path.empty())
            return Fail(kConvertErrorSave, kConvertTextSaveFailed);
        std::shared_ptr<CImageEncoder> encoder = FindEncoder(mime_);
        if (!encoder)
            return Fail(kConvertErrorSave, kConvertTextSaveFailed);
        int width = static_cast<int>(group.width);
        int height = static_cast<int>(group.height);
        std::shared_ptr<CRasterBitmap> canvas;
        if (p_.horizontal) {
            canvas = std::make_shared<CRasterBitmap>(width, height);
            if (canvas->IsNull())
                return Fail(kConvertErrorGeneral, kConvertTextLoadPageFailed);
        } else if (!encoder->Open(path, width, height, p_.dpi)) {
            return Fail(kConvertErrorSave, kConvertTextSaveFailed);
        }
        CWorkQueue queue(1, 1);
        int offset = 0;
        for (const LongPicturePage& page : group.pages) {
            if (Cancelled())
                break;
            CRasterBitmap bitmap = doc.RenderPage(page.page - 1, p_.dpi);
            if (bitmap.IsNull()) {
                Fail(kConvertErrorGeneral, kConvertTextRenderFailed);
                break;
            }
            if (Cancelled())
                break;
            int extent = static_cast<int>(page.extent);
            queue.Submit([=, this, bitmap = std::move(bitmap)](const std::atomic<bool>& abort) {
                if (canvas) {
                    if (!DrawScaled(bitmap, *canvas, offset, 0, extent, height))
                        return JobFailed(JobError::LoadPage);
                } else {
                    CRasterBitmap slot = ScaledTo(bitmap, width, extent);
                    if (slot.IsNull())
                        return JobFailed(JobError::LoadPage);
                    if (!WriteRows(*encoder, slot, abort))
                        return JobFailed(JobError::Save);
                }
                PageDone();
                return true;
            });
            offset += extent;
            if (queue.Failed())
                break;
        }
        if (failed_ || Cancelled()) {
            queue.Abort();
            return false;
        }
        queue.Submit([=, this](const std::atomic<bool>& abort) {
            if (canvas && (!encoder->Open(path, width, height, p_.dpi) || !WriteRows(*encoder, *canvas, abort)))
                return JobFailed(JobError::Save);
            return encoder->Finish() || JobFailed(JobError::Save);
        });
        if (!queue.Finish()) {
            FailFromJobs();
            return false;
        }
        return true;
    }

    // Rows in chunks, stopping early on cancel.
    bool WriteRows(CImageEncoder& encoder, const CRasterBitmap& bitmap, const std::atomic<bool>& abort)
    {
        for (int y = 0; y < bitmap.Height(); y += kRowChunk) {
            if (abort || Cancelled())
                return false;
            if (!encoder.WriteRows(bitmap.Row(y), std::min(kRowChunk, bitmap.Height() - y), bitmap.Stride()))
                return false;
        }
        return true;
    }

    std::string Reserve(const std::string& stem)
    {
        std::string path = MakeUniqueFile(p_.outputDir, stem, p_.extension);
        if (!path.empty())
            outputs_.push_back(path);
        return path;
    }

    void DeleteOutputs()
    {
        for (const std::string& path : outputs_) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        outputs_.clear();
    }

    bool Cancelled() const { return owner_.cancel_.load(); }

    // Records the first failure and reports it; returns false to stop the caller's loop.
    bool Fail(int code, const char* message)
    {
        if (!failed_) {
            failed_ = true;
            Report(code, message);
        }
        return false;
    }

    void Report(int code, const char* message)
    {
        if (owner_.error_)
            owner_.error_(code, message, p_.sourcePath);
    }

    bool JobFailed(JobError error)
    {
        int none = 0;
        jobError_.compare_exchange_strong(none, static_cast<int>(error));
        return false;
    }

    void FailFromJobs()
    {
        if (Cancelled() || failed_)
            return;
        if (jobError_.load() == static_cast<int>(JobError::LoadPage))
            Fail(kConvertErrorGeneral, kConvertTextLoadPageFailed);
        else
            Fail(kConvertErrorSave, kConvertTextSaveFailed);
    }

    // Progress by pages finished, never going backwards.
    void PageDone()
    {
        std::lock_guard lock(progressLock_);
        ++done_;
        if (owner_.progress_ && !Cancelled())
            owner_.progress_(static_cast<double>(done_) * 100.0 / static_cast<double>(total_));
    }

    CPDF2ImageConverter& owner_;
    const CPDF2ImageConvertParam& p_;
    std::string_view mime_;
    std::vector<std::string> outputs_;
    bool failed_ = false;
    std::atomic<int> jobError_{0};
    std::mutex progressLock_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
};

std::vector<std::string> CPDF2ImageConverter::ConvertFile(const CPDF2ImageConvertParam& params)
{
    cancel_ = false;
    return ConvertRun(*this, params).Run();
}

} // namespace pictavo
