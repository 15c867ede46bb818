#pragma once
// One ConvertFile call: the document, the pictures named so far and the first failure. Pages
// are drawn by a render team; pictures are named in page order. The single pages are drawn in
// CPDF2ImageConverter.cpp, the long pictures in ConvertLongPictures.cpp; both write and name
// their pictures through the services of ConvertRun.cpp, which call back into neither.
#include "framework/AtomicOutput.h"
#include "pdf2image/CPDF2ImageConverter.h"
#include "pdf2image/LongPicturePlan.h"
#include "pdf2image/PdfDocument.h"
#include "pdf2image/RenderTeam.h"

#include <mutex>
#include <string_view>

namespace pictavo {

class ConvertRun {
public:
    ConvertRun(CPDF2ImageConverter& owner, const CPDF2ImageConvertParam& p);
    std::vector<std::string> Run();

private:
    void Convert();
    void SinglePages(CPdfDocument& doc, const std::vector<int>& pages);
    bool WritePage(CPdfDocument& doc, int page, std::int64_t share, CAtomicOutput& out);
    void LongPictures(CPdfDocument& doc, const CPageRanges& pages);
    bool VerticalPicture(CRenderTeam& team, const LongPictureGroup& group, const std::string& stem, double before);
    bool HorizontalPicture(CRenderTeam& team, const LongPictureGroup& group, const std::string& stem, double before);

    // Opens a nameless picture file and its encoder; false (failure recorded) when either fails.
    bool OpenPicture(CAtomicOutput& out, std::unique_ptr<CImageEncoder>& encoder, int width, int height);
    // Draws the page in slices that fit `share` and hands their rows to the encoder.
    bool WriteSlices(CPdfDocument& doc, const PageRaster& raster, std::int64_t share, CImageEncoder& encoder);
    bool WriteRows(CImageEncoder& encoder, const CRasterBitmap& rows);
    // Names a complete picture; false (failure recorded) when no name is left.
    bool Name(CAtomicOutput& out, const std::string& stem);
    void DeleteOutputs();

    std::int64_t Budget() const;
    bool Cancelled() const { return owner_.cancel_.load(); }
    // Cancelled, or failed somewhere: every thread stops at its next check.
    bool Stopping() const { return Cancelled() || failed_.load(); }
    // Records the first failure; false, to end the caller's work.
    bool Fail(int code, const char* message);
    bool FailUnlessStopping(int code, const char* message);
    void Report(int code, const char* message);
    // Progress as pages done (fractions while a long picture is written), never going back.
    void Progress(double pagesDone);

    CPDF2ImageConverter& owner_;
    const CPDF2ImageConvertParam& p_;
    std::string_view mime_;
    mode_t mode_;  // of every picture: never more open than the PDF
    AbortCheck abort_;
    std::mutex lock_;  // guards what follows
    std::vector<std::string> outputs_;
    std::atomic<bool> failed_{false};
    int failCode_ = 0;
    const char* failMessage_ = nullptr;
    double shown_ = 0;
    std::int64_t total_ = 0;
};

} // namespace pictavo
