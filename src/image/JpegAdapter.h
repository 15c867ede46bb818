#pragma once
// The one door to libjpeg-turbo: re-encoding a JPEG as a JPEG of another quality in one pass,
// band of rows by band of rows, without ImageMagick's 16-bit pixel cache, turned upright as its
// EXIF orientation says. Its errors become ImgStatus codes and texts.
#include "image/ImgError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pictavo::jpeg {

struct Header {
    unsigned width = 0;   // as shown: swapped for orientations that turn the picture sideways
    unsigned height = 0;
    int orientation = 1;  // EXIF orientation 1 to 8; 0 when the tag holds something else
    // YCbCr or grey, an orientation tag that reads as 1 to 8 (or none), and complete up to its
    // end marker: Recompress serves it. Others go through ImageMagick.
    bool direct = false;
};
// Reads the markers only.
ImgStatus ReadHeader(const std::string& bytes, Header& header);

// Tag as ImageMagick's ("Load/Image/...", "Save/Image/..."), done and total; false cancels.
using ProgressFn = std::function<bool(const char* tag, std::int64_t done, std::int64_t total)>;

// libjpeg's memory for one recompression; a larger picture fails here and goes to ImageMagick,
// whose limits spill to disk.
constexpr std::size_t kRecompressMemory = 512u * 1024 * 1024;

// Decodes `bytes` and encodes it again at `quality` (4:2:0 chroma, optimised Huffman tables,
// the source's density), upright. With `keepMetadata` every APPn and comment marker is carried
// over (the EXIF orientation set to 1 when the picture was turned), else only the colour
// profile. A picture to turn is decoded whole first (1.5 bytes a pixel for even-sided YCbCr,
// else 3, or 1 for grey), and that counts against `memoryBudget`. A damaged picture stops at
// its first damaged row.
ImgStatus Recompress(const std::string& bytes, int quality, bool keepMetadata, const ProgressFn& progress,
                     std::string& out, std::size_t memoryBudget = kRecompressMemory);

} // namespace pictavo::jpeg
