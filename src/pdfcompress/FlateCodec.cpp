#include "pdfcompress/FlateCodec.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace pictavo {

namespace {

// libdeflate's level 7 compresses Ghostscript's streams as small as zlib's level 9 (0.3 %
// larger on our benchmark's manuals) in a sixth of its time. Its level 9 is 1 % smaller but
// takes two and a half times as long, which the compression's time budget (1.3 x
// Ghostscript's) cannot pay on text documents; levels 10 to 12 are slower still.
constexpr int kLevel = 7;

int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// What PNG filter `type` predicts for a byte from its left (a), upper (b) and upper-left (c)
// neighbours.
int Predict(int type, int a, int b, int c)
{
    switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: return Paeth(a, b, c);
    default: return 0;
    }
}

// The usual choice of PNG encoders: the filter whose bytes, read as signed, sum smallest.
int BestFilter(const unsigned char* row, const unsigned char* prior, std::size_t size, std::size_t bpp)
{
    std::array<std::size_t, 5> cost{};
    for (std::size_t i = 0; i < size; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int c = i >= bpp ? prior[i - bpp] : 0;
        for (int type = 0; type < 5; ++type) {
            const auto residue = static_cast<signed char>(row[i] - Predict(type, a, prior[i], c));
            cost[static_cast<std::size_t>(type)] += static_cast<std::size_t>(std::abs(static_cast<int>(residue)));
        }
    }
    return static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
}

} // namespace

std::size_t RowLayout::PixelBytes() const
{
    return (static_cast<std::size_t>(colors) * static_cast<std::size_t>(bitsPerComponent) + 7) / 8;
}

std::size_t RowLayout::RowBytes() const
{
    return (static_cast<std::size_t>(columns) * static_cast<std::size_t>(colors) *
                static_cast<std::size_t>(bitsPerComponent) + 7) / 8;
}

bool RowLayout::Valid() const
{
    const bool bits = bitsPerComponent == 1 || bitsPerComponent == 2 || bitsPerComponent == 4 ||
                      bitsPerComponent == 8 || bitsPerComponent == 16;
    // Readers refuse more than 32 samples per pixel.
    return bits && colors >= 1 && colors <= 32 && columns >= 1 && columns <= (1 << 24);
}

void CFlateCodec::Free::operator()(libdeflate_compressor* c) const
{
    libdeflate_free_compressor(c);
}

void CFlateCodec::Free::operator()(libdeflate_decompressor* d) const
{
    libdeflate_free_decompressor(d);
}

CFlateCodec::CFlateCodec()
    : compressor_(libdeflate_alloc_compressor(kLevel)), decompressor_(libdeflate_alloc_decompressor())
{
    if (!compressor_ || !decompressor_)
        throw std::bad_alloc();
}

CFlateCodec::~CFlateCodec() = default;

std::string CFlateCodec::Encode(std::string_view data, std::size_t limit)
{
    if (limit <= 1)
        return {};
    // libdeflate answers 0 when the result does not fit: nothing longer is ever kept.
    const std::size_t room = std::min(limit - 1, libdeflate_zlib_compress_bound(compressor_.get(), data.size()));
    if (scratch_.size() < room)
        scratch_.resize(room);
    const std::size_t size =
        libdeflate_zlib_compress(compressor_.get(), data.data(), data.size(), scratch_.data(), room);
    return scratch_.substr(0, size);
}

bool CFlateCodec::Decode(std::string_view zlib, std::size_t limit, std::string& out)
{
    // libdeflate wants room for the whole result: start from a usual ratio and grow.
    std::size_t room = std::min(limit, std::max<std::size_t>(std::size_t{64} << 10, zlib.size() * 8));
    for (;;) {
        out.resize(room);
        std::size_t size = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress(decompressor_.get(), zlib.data(), zlib.size(), out.data(), out.size(), &size);
        if (r == LIBDEFLATE_SUCCESS) {
            out.resize(size);
            return true;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit)
            return false;
        room = std::min(limit, room * 2);
    }
}

bool PngFilterRows(std::string_view pixels, const RowLayout& layout, std::string& out)
{
    out.clear();
    if (!layout.Valid())
        return false;
    const std::size_t rowBytes = layout.RowBytes();
    const std::size_t bpp = layout.PixelBytes();
    if (rowBytes == 0 || pixels.empty() || pixels.size() % rowBytes != 0)
        return false;
    const std::size_t rows = pixels.size() / rowBytes;
    out.resize(rows * (rowBytes + 1));
    const std::string zeros(rowBytes, '\0');
    const auto* data = reinterpret_cast<const unsigned char*>(pixels.data());
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t r = 0; r < rows; ++r, dest += rowBytes + 1) {
        const unsigned char* row = data + r * rowBytes;
        const unsigned char* prior = r > 0 ? row - rowBytes : reinterpret_cast<const unsigned char*>(zeros.data());
        const int type = BestFilter(row, prior, rowBytes, bpp);
        dest[0] = static_cast<unsigned char>(type);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int c = i >= bpp ? prior[i - bpp] : 0;
            dest[i + 1] = static_cast<unsigned char>(row[i] - Predict(type, a, prior[i], c));
        }
    }
    return true;
}

} // namespace pictavo
