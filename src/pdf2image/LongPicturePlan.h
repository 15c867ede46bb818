#pragma once
// Splits the selected pages into long pictures that the output format can hold, from the page
// sizes alone (nothing is rendered to plan).
#include "pdf2image/PageRange.h"
#include "pdf2image/PdfDocument.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

struct LongPicturePage {
    int page = 0;             // 1-based
    PixelSize size;           // as rendered
    std::int64_t extent = 0;  // its height (vertical) or width (horizontal) in the picture
};

struct LongPictureGroup {
    std::vector<LongPicturePage> pages;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct LongPictureLimits {
    std::string mime = "image/jpeg";
    bool horizontal = false;
    int pagesPerPicture = 0;          // 0: no limit
    std::int64_t maxCanvasBytes = 0;  // for pictures assembled in memory; 0: no limit
};

struct LongPicturePlan {
    enum class Error { None, PageUnreadable, PageTooLarge, Cancelled };
    std::vector<LongPictureGroup> groups;
    Error error = Error::None;
    int failedPage = 0;
};

// Fills each picture with as many whole pages as fit, in page order. Vertical: the picture is
// as wide as its widest page and every page is scaled to that width; horizontal: as high as its
// highest page, every page scaled to that height.
LongPicturePlan PlanLongPictures(const CPageRanges& pages,
                                 const std::function<std::optional<PixelSize>(int page)>& sizeOf,
                                 const LongPictureLimits& limits, const std::atomic<bool>* cancel = nullptr);

} // namespace pictavo
