/*
 * Walks a PNG's chunks and inflates each zTXt and compressed iTXt stream into a scratch buffer
 * only to count its bytes, keeping nothing. The running total covers all chunks and stops being
 * counted as soon as it passes the limit. CompressedStart finds where a chunk's zlib stream
 * begins, and InflatedSize counts its output.
 */
#include "image/PngChunks.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace pictavo::magick {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Get32(const unsigned char* p)
{
    // PNG stores chunk lengths big-endian.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Where a chunk's zlib stream starts within its data, or npos when the chunk holds none.
std::size_t CompressedStart(const char* type, const unsigned char* data, std::size_t length)
{
    const void* nul = std::memchr(data, 0, length);  // after the keyword
    if (nul == nullptr)
        return std::string::npos;
    std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - data) + 1;
    if (std::memcmp(type, "iTXt", 4) != 0)
        return at + 1 <= length ? at + 1 : std::string::npos;  // zTXt: compression method byte
    // iTXt has flag and method bytes, then two NUL-terminated fields before the stream.
    if (at + 2 > length || data[at] == 0)                       // compression flag off: plain text
        return std::string::npos;
    at += 2;
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
        const void* end = std::memchr(data + at, 0, length - at);
        if (end == nullptr)
            return std::string::npos;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - data) + 1;
    }
    return at;
}

// Bytes the stream inflates to, counted up to just past `limit`.
std::size_t InflatedSize(const unsigned char* data, std::size_t length, std::size_t limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    unsigned char scratch[65536];
    std::size_t total = 0;
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(length);
    int rc = Z_OK;
    // Inflation stops once total passes limit, so a small bomb costs at most one scratch buffer
    // beyond it; stream end or any zlib error also ends the loop.
    while (rc == Z_OK && total <= limit) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        rc = inflate(&z, Z_NO_FLUSH);
        total += sizeof scratch - z.avail_out;
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;  // the data ended early: libpng reports it
    }
    inflateEnd(&z);
    return total;
}

} // namespace

std::string OversizedPngChunk(const void* data, std::size_t size, std::size_t limit)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return {};
    std::size_t inflated = 0;
    // Twelve bytes are needed for length, type and CRC, and the data length is checked separately.
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = Get32(bytes + at);
        // Writing the test as size - at - 12 avoids the overflow that at + length could hit.
        if (length > size - at - 12)
            break;  // cut short: libpng reports it
        const char* type = reinterpret_cast<const char*>(bytes + at + 4);
        const unsigned char* body = bytes + at + 8;
        if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0) {
            const std::size_t start = CompressedStart(type, body, length);
            // limit - inflated cannot underflow, because the function returns as soon as inflated
            // passes limit.
            if (start != std::string::npos && start < length)
                inflated += InflatedSize(body + start, length - start, limit - inflated);
            if (inflated > limit)
                return std::string(type, 4);
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        // Length, type, data and CRC: 4 + 4 + length + 4.
        at += length + 12;
    }
    return {};
}

} // namespace pictavo::magick
