#pragma once
// The one door to libjpeg-turbo: re-encoding a JPEG as a JPEG of another quality in one pass,
// band of rows by band of rows, without ImageMagick's 16-bit pixel cache. Its errors become
// ImgStatus codes and texts.
#include "image/ImgError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pictavo::jpeg {

struct Header {
    unsigned width = 0;
    unsigned height = 0;
    // YCbCr or grey, shown as stored (no turning orientation), and complete up to its end
    // marker: Recompress serves it. Others go through ImageMagick.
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
// the source's density). With `keepMetadata` every APPn and comment marker is carried over,
// else only the colour profile. A damaged picture stops at its first damaged row.
ImgStatus Recompress(const std::string& bytes, int quality, bool keepMetadata, const ProgressFn& progress,
                     std::string& out, std::size_t memoryBudget = kRecompressMemory);

} // namespace pictavo::jpeg
