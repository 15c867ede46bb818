#pragma once
// The poppler adapter, the only file that includes poppler: a PDF opened from bytes kept in
// memory, page sizes without rendering, and page rendering in horizontal slices. Each document
// keeps one output device across its pages, so font and glyph caches stay warm. A document is
// used by one thread at a time; other threads open their own over the same bytes (Reopen).
#include "pdf2image/Raster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class GooFile;
class PDFDoc;
class SplashOutputDev;

namespace pictavo {

// One file's bytes, shared read-only by every document opened from them.
using PdfBytes = std::shared_ptr<const std::vector<char>>;

// The first of the candidate folders that exists, else the last candidate. Candidates: the
// data folder's "popplerdata", the program folder's "popplerdata", the program folder's
// "../../Pictavo/popplerdata", and the system's poppler-data (/usr/share/poppler), so that
// CJK encodings keep working when the program ships no copy of its own.
std::string ChoosePopplerDataDir(const std::string& dataFolder, const std::string& programFolder);
// Passes the folder to poppler; effective only before the first document is opened.
bool SetPopplerDataDir(const std::string& folder);

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// How one page is drawn: its resolution on each axis and the picture that gives.
struct PageRaster {
    int index = 0;  // from 0
    double hdpi = 72;
    double vdpi = 72;
    int width = 0;
    int height = 0;
};

// Bytes the drawing surface takes for one row of `width` pixels: colour rows padded to four
// bytes, plus a byte of coverage per pixel.
inline std::int64_t RenderRowBytes(std::int64_t width)
{
    return ((width * 3 + 3) & ~std::int64_t{3}) + width;
}

// Rows a slice of a `width`-pixel-wide page may have so that drawing it takes at most `bytes`
// (at least one row).
int SliceRows(std::int64_t width, std::int64_t bytes);

// Asked now and then while a page is drawn; true stops the drawing.
using AbortCheck = std::function<bool()>;

class CPdfDocument {
public:
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // The source at `path`, read through its descriptor as pages need it (never whole); null
    // when it cannot be opened or is no PDF, a damaged one, or one that needs a password.
    static std::unique_ptr<CPdfDocument> Open(const std::string& path);
    // Null for bytes that are no PDF, a damaged one, or one that needs a password.
    static std::unique_ptr<CPdfDocument> Load(PdfBytes bytes);
    static std::unique_ptr<CPdfDocument> Load(std::vector<char> bytes);
    // The same file opened again, for another thread; null when that fails.
    std::unique_ptr<CPdfDocument> Reopen() const;

    int PageCount() const;
    // The size page `index` (from 0) renders to at `dpi`, from its crop box and rotation;
    // none when the page cannot be read.
    std::optional<PixelSize> PageSize(int index, int dpi) const;
    // Page `index` at `dpi` on both axes; none when the page cannot be read or is too large
    // for a picture.
    std::optional<PageRaster> Raster(int index, int dpi) const;
    // Page `index` stretched to exactly width × height pixels, drawn at that size (not scaled
    // from a smaller picture).
    std::optional<PageRaster> RasterStretched(int index, int width, int height) const;

    // Rows [top, top + rows) of the page, antialiased like poppler's own renderer with all
    // three hints. A slice is drawn with a few rows more on each side, so that the edges of the
    // drawing surface (antialiasing, shading bounds) leave the kept rows as the whole page has
    // them. A null bitmap when the page cannot be drawn or `abort` stopped it.
    // Lent: the bitmap is the device's own and valid only until this document draws again (the
    // next page of the same size reuses its memory). Kept: the bitmap is the caller's.
    enum class Pixels { Kept, Lent };
    CRasterBitmap RenderRows(const PageRaster& raster, int top, int rows, const AbortCheck& abort = {},
                             Pixels pixels = Pixels::Kept);
    // The whole page at `dpi`, carrying `dpi` as its resolution.
    CRasterBitmap RenderPage(int index, int dpi, const AbortCheck& abort = {});

private:
    CPdfDocument(PdfBytes bytes, std::unique_ptr<PDFDoc> doc);
    // A document over its own copy of the file descriptor `fd`.
    static std::unique_ptr<CPdfDocument> LoadFd(int fd);
    SplashOutputDev& Device();
    CRasterBitmap Draw(const PageRaster& raster, int top, int rows, bool whole, const AbortCheck& abort, Pixels pixels);
    // Whether every font program the page reaches is of a size a font can have, and every
    // picture poppler would decode whole fits the memory budget.
    bool ResourcesFit(int index);

    PdfBytes bytes_;
    int fd_ = -1;  // a document read from a file: its own descriptor, closed with it
    std::set<std::pair<int, int>> checked_;  // objects (number, generation) already looked at
    std::unique_ptr<GooFile> file_;  // before doc_: outlives the stream that reads it
    std::unique_ptr<PDFDoc> doc_;
    std::unique_ptr<SplashOutputDev> device_;  // after doc_: goes first
};

} // namespace pictavo
