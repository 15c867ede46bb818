#pragma once
// Stream data for FlateDecode, the module's door to libdeflate: the strongest Flate that fits the
// time of a compression, and PNG row filters for pictures, which Flate decoders undo exactly.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace pictavo {

// The layout of a picture's rows, as /DecodeParms names it for a PNG predictor.
struct RowLayout {
    int columns = 0;          // pixels per row
    int colors = 0;           // samples per pixel
    int bitsPerComponent = 0; // 1, 2, 4, 8 or 16
    std::size_t RowBytes() const;
    std::size_t PixelBytes() const;
    bool Valid() const;
};

class CFlateEncoder {
public:
    CFlateEncoder();
    ~CFlateEncoder();
    CFlateEncoder(const CFlateEncoder&) = delete;
    CFlateEncoder& operator=(const CFlateEncoder&) = delete;

    // `data` in the zlib format; empty when the result would not be shorter than `limit`.
    std::string Encode(std::string_view data, std::size_t limit);

private:
    struct Free {
        void operator()(libdeflate_compressor* c) const;
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
};

// `pixels` with a PNG filter byte before each row (None, Sub, Up, Average or Paeth, whichever
// leaves the smallest sum of magnitudes), as /Predictor 15 reads it; empty when the data is not
// a whole number of rows of `layout`.
std::string PngFilterRows(std::string_view pixels, const RowLayout& layout);

} // namespace pictavo
