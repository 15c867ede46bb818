#pragma once
// The encoder adapters behind FindEncoder, one file per library.
#include "pdf2image/Raster.h"

#include <cstdio>

namespace pictavo {

inline constexpr std::int64_t kJpegMaxSide = 65500;    // libjpeg's JPEG_MAX_DIMENSION
inline constexpr std::int64_t kPngMaxSide = 1000000;   // libpng's default width/height limit

bool BmpCanHold(std::int64_t width, std::int64_t height);

std::unique_ptr<CImageEncoder> MakeJpegEncoder();
std::unique_ptr<CImageEncoder> MakePngEncoder();
std::unique_ptr<CImageEncoder> MakeBmpEncoder();

// A stdio stream writing through a duplicate of `fd`; null on failure.
std::FILE* StreamOnDuplicate(int fd);

} // namespace pictavo
