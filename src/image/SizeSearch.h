#pragma once
// Finds encoder settings that bring a picture's file to at most a target size: first the
// encoder's quality (for formats where quality changes the size), then the pixel size.
#include "image/MagickAdapter.h"

#include <cstdint>
#include <string>

namespace pictavo {

struct SizeSearchResult {
    ImgStatus status;
    std::string bytes;          // the encoded file that fits
    int quality = 0;            // quality used
    unsigned width = 0;         // pixel size used
    unsigned height = 0;
    std::uint64_t smallest = 0; // when unreachable: the smallest size found
};

// Whether the format's quality setting trades pixels for bytes (JPEG, WebP, JPEG 2000).
bool QualityShrinksFile(const std::string& format);

// `quality` is the caller's quality, used when the pixel size has to shrink. `progress` is
// called with "Save/Image/search" and the trial count; it answers false to cancel.
SizeSearchResult SearchTargetSize(magick::Picture& picture, const std::string& format, int quality,
                                  std::uint64_t targetBytes, const magick::ProgressFn& progress);

} // namespace pictavo
