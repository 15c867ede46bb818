/*
 * Compresses data into zlib form with a libdeflate compressor made once per encoder at kLevel, and
 * prepares picture samples for PNG prediction. PngFilterRows uses RowLayout for its row and pixel
 * sizes, runs all five filters over each row with FilterRow, and keeps the one with the lowest
 * Cost. A zero row stands in for the row above the first one. The compressor is allocated in the
 * constructor and released through the Free deleter.
 */
#include "pdfcompress/FlateEncode.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace pictavo {

namespace {

// libdeflate's level 9: smaller than zlib's 9 and several times faster; its levels 10 to 12
// gain 2-4 % more at a fifth of the speed, beyond the time a compression may add.
constexpr int kLevel = 9;

// The PNG Paeth predictor picks whichever of left a, above b and upper-left c lies closest to a +
// b - c, with ties going to a, then b; for a=10, b=20, c=15, p is 15 and c wins with distance 0.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Row `row` filtered with PNG filter `type` into `out` (without the type byte).
void FilterRow(int type, const unsigned char* row, const unsigned char* prior, std::size_t size, std::size_t bpp,
               unsigned char* out)
{
    for (std::size_t i = 0; i < size; ++i) {
        // The first bpp bytes have no left neighbour, so a and c read as 0, as PNG defines it.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
        }
        // The cast wraps the difference modulo 256, which the decoder's addition undoes exactly.
        out[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

// The usual choice of PNG encoders: the filter whose bytes, read as signed, sum smallest.
std::size_t Cost(const unsigned char* bytes, std::size_t size)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += static_cast<std::size_t>(std::abs(static_cast<int>(static_cast<signed char>(bytes[i]))));
    return sum;
}

} // namespace

std::size_t RowLayout::PixelBytes() const
{
    // This is rounded up to whole bytes and is at least 1 for valid layouts: 1 colour of 1 bit
    // gives 1, and 3 colours of 16 bits give 6.
    return (static_cast<std::size_t>(colors) * static_cast<std::size_t>(bitsPerComponent) + 7) / 8;
}

std::size_t RowLayout::RowBytes() const
{
    // The row's total bits are rounded up, so 10 columns of 1-bit gray take 2 bytes.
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

void CFlateEncoder::Free::operator()(libdeflate_compressor* c) const
{
    libdeflate_free_compressor(c);
}

CFlateEncoder::CFlateEncoder() : compressor_(libdeflate_alloc_compressor(kLevel))
{
    // A failed allocation comes back as null; throwing here means every encoder holds a
    // compressor.
    if (!compressor_)
        throw std::bad_alloc();
}

CFlateEncoder::~CFlateEncoder() = default;

std::string CFlateEncoder::Encode(std::string_view data, std::size_t limit)
{
    // With a limit of 0 or 1, no result can be shorter.
    if (limit <= 1)
        return {};
    // libdeflate answers 0 when the result does not fit: nothing longer is ever kept.
    std::string out(std::min(limit - 1, libdeflate_zlib_compress_bound(compressor_.get(), data.size())), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor_.get(), data.data(), data.size(), out.data(), out.size());
    // A result of 0 leaves the string empty, which marks "not shorter".
    out.resize(size);
    return out;
}

std::string PngFilterRows(std::string_view pixels, const RowLayout& layout)
{
    if (!layout.Valid())
        return {};
    const std::size_t rowBytes = layout.RowBytes();
    const std::size_t bpp = layout.PixelBytes();
    // A partial last row is refused, as is empty input.
    if (rowBytes == 0 || pixels.empty() || pixels.size() % rowBytes != 0)
        return {};
    const std::size_t rows = pixels.size() / rowBytes;
    // Each stored row is its filter byte followed by rowBytes filtered bytes.
    std::string out(rows * (rowBytes + 1), '\0');
    // The first row's Up, Average and Paeth see zeros above.
    const std::string zeros(rowBytes, '\0');
    std::array<std::string, 5> trial;
    for (std::string& t : trial)
        t.resize(rowBytes);
    const auto* data = reinterpret_cast<const unsigned char*>(pixels.data());
    for (std::size_t r = 0; r < rows; ++r) {
        const unsigned char* row = data + r * rowBytes;
        const unsigned char* prior = r > 0 ? row - rowBytes : reinterpret_cast<const unsigned char*>(zeros.data());
        int best = 0;
        std::size_t bestCost = 0;
        for (int type = 0; type < 5; ++type) {
            auto* t = reinterpret_cast<unsigned char*>(trial[static_cast<std::size_t>(type)].data());
            FilterRow(type, row, prior, rowBytes, bpp, t);
            const std::size_t cost = Cost(t, rowBytes);
            // Type 0 seeds the choice, and later types replace it only when strictly cheaper, so
            // ties keep the lower filter number.
            if (type == 0 || cost < bestCost) {
                best = type;
                bestCost = cost;
            }
        }
        char* dest = out.data() + r * (rowBytes + 1);
        dest[0] = static_cast<char>(best);
        trial[static_cast<std::size_t>(best)].copy(dest + 1, rowBytes);
    }
    return out;
}

} // namespace pictavo
