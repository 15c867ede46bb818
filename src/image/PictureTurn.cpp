#include "image/PictureTurn.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pictavo {
namespace {

// Pixel sizes known at compile time copy as a few moves instead of a call; the whole pixel is
// read before any of it is written, so the processor need not check the two for overlap.
template <unsigned P>
void Copy(unsigned char* to, const unsigned char* from, std::size_t) {
    unsigned char pixel[P];
    std::memcpy(pixel, from, P);
    std::memcpy(to, pixel, P);
}
template <>
void Copy<0>(unsigned char* to, const unsigned char* from, std::size_t bytes) {
    std::memcpy(to, from, bytes);
}

template <unsigned P>
void CopyRow(unsigned char* to, const unsigned char* from, unsigned width, std::size_t px, bool mirror) {
    if (!mirror) {
        std::memcpy(to, from, width * px);
        return;
    }
    for (unsigned x = 0; x < width; ++x)
        Copy<P>(to + x * px, from + (width - 1 - x) * px, px);
}

constexpr unsigned kTile = 16;

#if defined(__SSE2__)
// `Rows` (8 or 16) rows of sixteen bytes from `from[i] + offset` become sixteen rows `to[j]` of
// `Rows` bytes: four rounds of interleaving the first eight rows with the last eight.
template <unsigned Rows>
void Transpose(const unsigned char* const* from, std::size_t offset, unsigned char* const* to) {
    __m128i a[kTile] = {};
    __m128i b[kTile];
    for (unsigned i = 0; i < Rows; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[i] + offset));
    for (int round = 0; round < 4; ++round) {
        for (unsigned i = 0; i < kTile / 2; ++i) {
            b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + kTile / 2]);
            b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + kTile / 2]);
        }
        std::memcpy(a, b, sizeof a);
    }
    for (unsigned j = 0; j < kTile; ++j) {
        if (Rows == kTile)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[j]), a[j]);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to[j]), a[j]);
    }
}
#endif

// Stored rows become shown columns, at most kTile of them: stored row y shows as column y (or
// height - 1 - y), and its pixel x lands on shown row x (or width - 1 - x).
template <unsigned P>
void PlaceColumns(const StoredBand& b, Turn turn, unsigned char* const* shown) {
    const unsigned count = b.count;
    const unsigned width = b.width;
    const std::size_t px = P != 0 ? P : b.pixelBytes;
    const unsigned char* from[kTile];  // in the order they show, left to right
    for (unsigned i = 0; i < count; ++i)
        from[i] = b.rows[turn.mirrorX ? count - 1 - i : i];
    const std::size_t column = (turn.mirrorX ? b.height - b.first - count : b.first) * px;
    unsigned x = 0;
#if defined(__SSE2__)
    // Bytes in tiles of sixteen stored pixels, from bands of sixteen rows (luma) or eight (chroma).
    for (; P == 1 && (count == kTile || count == kTile / 2) && x + kTile <= width; x += kTile) {
        unsigned char* to[kTile];
        for (unsigned j = 0; j < kTile; ++j)
            to[j] = shown[turn.mirrorY ? width - 1 - (x + j) : x + j] + column;
        if (count == kTile)
            Transpose<kTile>(from, x, to);
        else
            Transpose<kTile / 2>(from, x, to);
    }
#endif
    for (; x < width; ++x) {
        unsigned char* to = shown[turn.mirrorY ? width - 1 - x : x] + column;
        for (unsigned i = 0; i < count; ++i)
            Copy<P>(to + i * px, from[i] + x * px, px);
    }
}

template <unsigned P>
void PlaceBandOf(const StoredBand& b, Turn turn, unsigned char* const* shown) {
    const std::size_t px = P != 0 ? P : b.pixelBytes;
    if (!turn.transpose) {
        for (unsigned i = 0; i < b.count; ++i) {
            const unsigned y = b.first + i;
            CopyRow<P>(shown[turn.mirrorY ? b.height - 1 - y : y], b.rows[i], b.width, px, turn.mirrorX);
        }
        return;
    }
    for (unsigned done = 0; done < b.count; done += kTile) {
        StoredBand part = b;
        part.rows = b.rows + done;
        part.first = b.first + done;
        part.count = std::min(kTile, b.count - done);
        PlaceColumns<P>(part, turn, shown);
    }
}

} // namespace

Turn Turn::ForOrientation(int orientation) {
    switch (orientation) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
    }
}

void PlaceBand(const StoredBand& band, Turn turn, unsigned char* const* shown) {
    switch (band.pixelBytes) {
    case 1: PlaceBandOf<1>(band, turn, shown); break;
    case 3: PlaceBandOf<3>(band, turn, shown); break;
    default: PlaceBandOf<0>(band, turn, shown); break;
    }
}

void Halve(const unsigned char* const* rows, unsigned count, unsigned width, unsigned across, unsigned down,
           unsigned char* const* out) {
    for (unsigned y = 0; y < count / down; ++y) {
        const unsigned char* a = rows[y * down];
        const unsigned char* b = rows[y * down + down - 1];
        unsigned char* to = out[y];
        if (across == 2) {
            for (unsigned x = 0; x < width / 2; ++x)
                to[x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        } else {
            for (unsigned x = 0; x < width; ++x)
                to[x] = static_cast<unsigned char>((a[x] + b[x] + 1) >> 1);
        }
    }
}

void PadEdges(unsigned char* const* rows, unsigned width, unsigned height, unsigned paddedWidth,
              unsigned paddedHeight, unsigned pixelBytes) {
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = width; x < paddedWidth; ++x)
            std::memcpy(rows[y] + x * pixelBytes, rows[y] + (width - 1) * pixelBytes, pixelBytes);
    for (unsigned y = height; y < paddedHeight; ++y)
        std::memcpy(rows[y], rows[height - 1], static_cast<std::size_t>(paddedWidth) * pixelBytes);
}

} // namespace pictavo
