#pragma once
// The poppler adapter: a PDF loaded from memory, page sizes without rendering, and page
// rendering under the process-wide render lock.
#include "pdf2image/Raster.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace poppler {
class document;
}

namespace pictavo {

// Held by every page rendering in the process: only one page is rendered at a time.
std::mutex& RenderLock();

// The whole file as bytes; empty when it cannot be read.
std::vector<char> ReadFileBytes(const std::string& path);

// The first of the candidate folders that exists, else the last candidate. Candidates: the
// data folder's "popplerdata", the program folder's "popplerdata", the program folder's
// "../../Pictavo/popplerdata", and the system's poppler-data (/usr/share/poppler), so that
// CJK encodings keep working when the program ships no copy of its own.
std::string ChoosePopplerDataDir(const std::string& dataFolder, const std::string& programFolder);
// Passes the folder to poppler; effective while no document is open.
bool SetPopplerDataDir(const std::string& folder);

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

class CPdfDocument {
public:
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // Null for bytes that are no PDF, a damaged one, or one that needs a password.
    static std::unique_ptr<CPdfDocument> Load(std::vector<char> bytes);

    int PageCount() const;
    // The size page `index` (from 0) renders to at `dpi`, from its crop box and rotation;
    // none when the page cannot be read.
    std::optional<PixelSize> PageSize(int index, int dpi) const;
    // Renders page `index` (from 0) with antialiasing; a null bitmap when the page cannot be
    // rendered (past the end, damaged, too large to allocate). The bitmap carries `dpi`.
    CRasterBitmap RenderPage(int index, int dpi) const;

private:
    explicit CPdfDocument(std::unique_ptr<poppler::document> doc);
    std::unique_ptr<poppler::document> doc_;
};

} // namespace pictavo
