#pragma once
// Part of the ImageMagick adapter: a look at a PNG's compressed text chunks before ImageMagick
// reads it. libpng inflates them whole and ImageMagick keeps them, so a 1 MB file whose zTXt
// chunk unpacks to 1 GB took that gigabyte. (Colour profiles libpng checks itself.)
#include <cstddef>
#include <string>

namespace pictavo::magick {

// More than any real picture's text.
constexpr std::size_t kMaxPngSideChunks = 16u * 1024 * 1024;

// The first compressed text chunk (zTXt, or iTXt with its compression flag) that takes the
// PNG's text past `limit` bytes when inflated, as "zTXt"; empty when there is none or the data
// is not a PNG.
std::string OversizedPngChunk(const void* data, std::size_t size, std::size_t limit = kMaxPngSideChunks);

} // namespace pictavo::magick
