#pragma once
// Stream data for FlateDecode, the module's door to libdeflate: the strongest Flate that fits the
// time of a compression, its decoding, and PNG row filters for pictures, which Flate decoders
// undo exactly.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;
struct libdeflate_decompressor;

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

class CFlateCodec {
public:
    CFlateCodec();
    ~CFlateCodec();
    CFlateCodec(const CFlateCodec&) = delete;
    CFlateCodec& operator=(const CFlateCodec&) = delete;

    // `data` in the zlib format; empty when the result would not be shorter than `limit`.
    std::string Encode(std::string_view data, std::size_t limit);
    // The zlib data at the start of `zlib` into `out` (the caller's, to reuse its memory);
    // false when it is damaged, its checksum is wrong, or it holds more than `limit` bytes.
    bool Decode(std::string_view zlib, std::size_t limit, std::string& out);

private:
    struct Free {
        void operator()(libdeflate_compressor* c) const;
        void operator()(libdeflate_decompressor* d) const;
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
    std::unique_ptr<libdeflate_decompressor, Free> decompressor_;
    std::string scratch_; // the encoder's output, reused
};

// `pixels` into `out` with a PNG filter byte before each row (None, Sub, Up, Average or Paeth,
// whichever leaves the smallest sum of magnitudes), as /Predictor 15 reads it; false when the
// data is not a whole number of rows of `layout`. `out` is the caller's, to reuse its memory.
bool PngFilterRows(std::string_view pixels, const RowLayout& layout, std::string& out);

} // namespace pictavo
