#pragma once
// The one door to LibRaw: camera RAW pictures (DNG, CR2, ARW, ...) developed into RGB pixels,
// with LibRaw's errors turned into ImgStatus codes and texts.
#include "image/ImgError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pictavo::raw {

// Asked now and then during development: false stops it (the result is Cancelled).
using GoOnFn = std::function<bool(std::int64_t done, std::int64_t total)>;

// Upright size of the developed picture, from the file's header only (nothing is decoded).
ImgStatus ReadSize(const void* data, std::size_t size, unsigned& width, unsigned& height);

struct Developed {
    unsigned width = 0;   // upright: the camera's orientation is applied
    unsigned height = 0;
    std::vector<std::uint16_t> rgb;  // width x height x 3 samples, sRGB, 16 bits
};
// Demosaics at the camera's white balance into sRGB.
ImgStatus Develop(const void* data, std::size_t size, const GoOnFn& goOn, Developed& out);

} // namespace pictavo::raw
