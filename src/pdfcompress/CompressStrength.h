#pragma once
// From the chosen strength to Ghostscript's pdfwrite parameters.
#include <cstdint>

namespace pictavo {

// Preset numbers of CPDFCompress::Compress: 1 "/screen", 2 "/ebook", 3 "/printer",
// 4 "/prepress", anything else "/default".
struct CompressParams {
    int preset = 0;
    int resolution = 72; // colour image resolution, dots per inch
    bool downsample = false;
};

// `model` 0 (quick) uses `level` (0 high, 1 medium, 2 low); `model` 1 (custom) uses `ratio`
// (10 to 100 in steps of 10; a higher ratio gives a smaller file).
CompressParams ParamsForStrength(std::int32_t model, std::int32_t level, std::int32_t ratio);

} // namespace pictavo
