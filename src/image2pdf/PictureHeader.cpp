/*
 * Reads a picture's width and height from its header without decoding pixels. The file is opened
 * non-blocking and must be a regular file of at least 8 bytes. Its first 8 bytes choose the format
 * by magic number, and a per-format reader fills the header. TIFF files and the EXIF block of a
 * JPEG share ReadTiff, which also yields the orientation used to swap sides. Every read goes
 * through one Reader, whose budget caps the whole sniff at 64 KiB, and any failure or zero side
 * leaves the header reset.
 */
#include "image2pdf/PictureHeader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavo {
namespace {

// All a header sniff reads of a file, together.
constexpr std::size_t kReadBudget = 64 * 1024;
// Directory entries looked at: a TIFF's width, length and orientation come among the first.
constexpr std::uint64_t kMaxTiffEntries = 1024;

// Reads of a file by offset, together at most kReadBudget bytes.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}
    // The budget is charged before the read, even if the read then fails. The overflow test keeps
    // offset + size within the signed range that off_t takes.
    bool At(std::uint64_t offset, void* into, std::size_t size) const
    {
        if (size > budget_ || offset > static_cast<std::uint64_t>(INT64_MAX) - size)
            return false;
        budget_ -= size;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, static_cast<char*>(into) + done, size - done,
                                        static_cast<off_t>(offset + done));
            // 0 is end of file, so a file shorter than the requested range fails the read.
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    // mutable lets At stay const, so one const Reader is shared by all the per-format readers and
    // their budget is common.
    mutable std::size_t budget_ = kReadBudget;
};

// Bytes promote to int before shifting, so the 16-bit value cannot overflow.
unsigned Big16(const unsigned char* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
unsigned Little16(const unsigned char* p) { return static_cast<unsigned>(p[1] << 8 | p[0]); }
std::uint32_t Big32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t Little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
// The high 32-bit word comes first in big-endian and last in little-endian.
std::uint64_t Big64(const unsigned char* p) { return std::uint64_t{Big32(p)} << 32 | Big32(p + 4); }
std::uint64_t Little64(const unsigned char* p) { return std::uint64_t{Little32(p + 4)} << 32 | Little32(p); }

// What a TIFF structure (a TIFF file, or the EXIF block of a JPEG at `base`) says in its first
// directory: width, length and orientation.
struct TiffFacts {
    unsigned width = 0;
    unsigned height = 0;
    // Orientation 1 (upright) stands when no orientation tag is found.
    unsigned orientation = 1;
};

// A TIFF's layout: classic TIFF has 32-bit offsets and 12-byte directory entries; BigTIFF
// (files of 4 GiB and more, but not only) 64-bit offsets and 20-byte entries.
struct TiffLayout {
    bool little = true;
    bool big = false; // BigTIFF
    std::uint64_t firstDirectory = 0;
};

bool ReadTiffLayout(const Reader& in, std::uint64_t base, TiffLayout& layout)
{
    unsigned char head[16];
    // Only 8 bytes are read at first. BigTIFF reads 8 more into head + 8.
    if (!in.At(base, head, 8))
        return false;
    // "II" marks little-endian and "MM" big-endian; anything else is no TIFF.
    layout.little = head[0] == 'I' && head[1] == 'I';
    if (!layout.little && !(head[0] == 'M' && head[1] == 'M'))
        return false;
    auto u16 = [&](const unsigned char* p) { return layout.little ? Little16(p) : Big16(p); };
    // 42 marks classic TIFF, whose first directory offset is 32 bits.
    if (u16(head + 2) == 42) {
        layout.firstDirectory = layout.little ? Little32(head + 4) : Big32(head + 4);
        return true;
    }
    // BigTIFF: offset size 8, a zero, then the 64-bit offset of the first directory.
    if (u16(head + 2) != 43 || u16(head + 4) != 8 || u16(head + 6) != 0 || !in.At(base + 8, head + 8, 8))
        return false;
    layout.big = true;
    layout.firstDirectory = layout.little ? Little64(head + 8) : Big64(head + 8);
    return true;
}

bool ReadTiff(const Reader& in, std::uint64_t base, TiffFacts& facts)
{
    TiffLayout layout;
    if (!ReadTiffLayout(in, base, layout))
        return false;
    const bool little = layout.little;
    auto u16 = [&](const unsigned char* p) { return little ? Little16(p) : Big16(p); };
    auto u32 = [&](const unsigned char* p) { return little ? Little32(p) : Big32(p); };
    auto u64 = [&](const unsigned char* p) { return little ? Little64(p) : Big64(p); };
    const std::size_t countSize = layout.big ? 8 : 2;
    const std::size_t entrySize = layout.big ? 20 : 12;
    const std::size_t valueAt = layout.big ? 12 : 8;
    // Offsets are relative to base, which is 0 for a TIFF file and the start of the EXIF TIFF
    // header in a JPEG.
    const std::uint64_t ifd = base + layout.firstDirectory;
    unsigned char countBytes[8];
    // ifd < base catches an offset large enough to wrap the addition.
    if (ifd < base || !in.At(ifd, countBytes, countSize))
        return false;
    // The count is capped at 1024 entries, so the entry buffer is at most 1024 * 20 = 20480 bytes.
    // The read budget still bounds it.
    const std::uint64_t count = std::min(layout.big ? u64(countBytes) : u16(countBytes), kMaxTiffEntries);
    std::vector<unsigned char> entries(count * entrySize);
    if (!in.At(ifd + countSize, entries.data(), entries.size()))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entries.data() + i * entrySize;
        const unsigned type = u16(entry + 2);
        const unsigned char* field = entry + valueAt;
        // Only SHORT (3), LONG (4) and, in BigTIFF, LONG8 (16) give a value, read from the entry's
        // own value field; any other type yields 0.
        const std::uint64_t value = type == 3    ? u16(field)
                                    : type == 4  ? u32(field)
                                    : type == 16 ? (layout.big ? u64(field) : 0) // LONG8
                                                 : 0;
        // Values are clamped to UINT32_MAX, so a LONG8 side cannot wrap when narrowed to unsigned.
        const auto side = static_cast<unsigned>(std::min<std::uint64_t>(value, UINT32_MAX));
        switch (u16(entry)) {
        // Tags 256, 257 and 274 are TIFF ImageWidth, ImageLength and Orientation. A later
        // duplicate overwrites an earlier one.
        case 256: facts.width = side; break;
        case 257: facts.height = side; break;
        case 274:
            // An orientation is taken only when it is stored as SHORT.
            if (type == 3)
                facts.orientation = side;
            break;
        default: break;
        }
    }
    return true;
}

// EXIF and TIFF orientations 5 to 8 are stored turned by 90 degrees.
bool Sideways(unsigned orientation) { return orientation >= 5 && orientation <= 8; }

bool IsStartOfFrame(unsigned marker)
{
    // C0 to CF are start-of-frame markers, except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic conditioning).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpeg(const Reader& in, PictureHeader& header)
{
    unsigned orientation = 1;
    bool seenExif = false;
    // Scanning starts after the two-byte start-of-image marker, which FormatOf checked.
    std::uint64_t pos = 2;
    // At most 4096 segments are visited; the read budget usually ends a longer walk first.
    for (int segments = 0; segments < 4096; ++segments) {
        unsigned char mark[4];
        if (!in.At(pos, mark, 2) || mark[0] != 0xFF)
            return false;
        const unsigned marker = mark[1];
        // Skipping one byte makes the next 0xFF the start of the marker.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // TEM (01) and the restart markers D0 to D7 stand alone with no length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        // A file that reaches end-of-image or start-of-scan with no frame header gives no size.
        if (marker == 0xD9 || marker == 0xDA) // the end, or the data, before any frame
            return false;
        if (!in.At(pos + 2, mark + 2, 2))
            return false;
        // The length counts its own two bytes, hence the "< 2" test and the next position pos + 2
        // + length.
        const unsigned length = Big16(mark + 2);
        if (length < 2)
            return false;
        if (IsStartOfFrame(marker)) {
            unsigned char frame[5];
            // The frame header holds a precision byte, then a big-endian height and width. For
            // example, bytes 08 01 E0 02 80 give 480 high and 640 wide.
            if (length < 7 || !in.At(pos + 4, frame, sizeof frame))
                return false;
            header.height = Big16(frame + 1);
            header.width = Big16(frame + 3);
            // Only an EXIF block that comes before the frame can affect the sides.
            if (Sideways(orientation))
                std::swap(header.width, header.height);
            return true;
        }
        // The first EXIF block gives the orientation.
        unsigned char exif[6];
        // This is an APP1 segment with the "Exif\0\0" identifier. Its TIFF header starts 10 bytes
        // after the marker (2 marker, 2 length, 6 identifier); 16 is 2 + 6 + an 8-byte TIFF
        // header.
        if (!seenExif && marker == 0xE1 && length >= 16 && in.At(pos + 4, exif, sizeof exif) &&
            std::memcmp(exif, "Exif\0\0", 6) == 0) {
            seenExif = true;
            TiffFacts facts;
            // If the EXIF TIFF cannot be read, the orientation stays 1, but no later EXIF block is
            // tried.
            if (ReadTiff(in, pos + 10, facts))
                orientation = facts.orientation;
        }
        pos += 2 + length;
    }
    return false;
}

bool ReadPng(const Reader& in, PictureHeader& header)
{
    unsigned char ihdr[16];
    // After the 8-byte signature come a chunk length, the type "IHDR", then big-endian width and
    // height.
    if (!in.At(8, ihdr, sizeof ihdr) || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
        return false;
    header.width = Big32(ihdr + 8);
    header.height = Big32(ihdr + 12);
    return true;
}

bool ReadGif(const Reader& in, PictureHeader& header)
{
    unsigned char screen[4];
    if (!in.At(6, screen, sizeof screen))
        return false;
    // The GIF logical screen width and height follow the 6-byte signature, little-endian.
    header.width = Little16(screen);
    header.height = Little16(screen + 2);
    return true;
}

bool ReadBmp(const Reader& in, PictureHeader& header)
{
    unsigned char info[12];
    // The info header follows the 14-byte file header and starts with its own size.
    if (!in.At(14, info, sizeof info))
        return false;
    const std::uint32_t size = Little32(info);
    // A 12-byte info header is the OS/2 form.
    if (size == 12) { // the old OS/2 header: 16-bit sides
        header.width = Little16(info + 4);
        header.height = Little16(info + 6);
        return true;
    }
    if (size < 40)
        return false;
    const auto width = static_cast<std::int32_t>(Little32(info + 4));
    const auto height = static_cast<std::int32_t>(Little32(info + 8)); // negative: top-down
    // INT32_MIN is refused because negating it would overflow.
    if (width <= 0 || height == INT32_MIN)
        return false;
    header.width = static_cast<unsigned>(width);
    // A negative height means the rows are stored top-down; only its magnitude is the side.
    header.height = static_cast<unsigned>(height < 0 ? -height : height);
    return true;
}

PictureFormat FormatOf(const unsigned char* magic, std::size_t size)
{
    // Each test first checks that enough bytes were read for its signature; all calls here pass 8.
    if (size >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (size >= 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PictureFormat::Png;
    if (size >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0))
        return PictureFormat::Gif;
    if (size >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return PictureFormat::Bmp;
    // Classic TIFF and BigTIFF.
    if (size >= 4 && (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0 ||
                      std::memcmp(magic, "II+\0", 4) == 0 || std::memcmp(magic, "MM\0+", 4) == 0))
        return PictureFormat::Tiff;
    return PictureFormat::None;
}

} // namespace

bool ReadPictureHeader(const std::string& path, PictureHeader& header)
{
    header = {};
    // O_NONBLOCK: a pipe under a picture's name must not hold the reader up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char magic[8] = {};
    const Reader in(fd);
    // A file shorter than 8 bytes, or not regular, fails before any format is tried.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8 && in.At(0, magic, sizeof magic);
    if (ok) {
        header.format = FormatOf(magic, sizeof magic);
        switch (header.format) {
        case PictureFormat::Jpeg: ok = ReadJpeg(in, header); break;
        case PictureFormat::Png: ok = ReadPng(in, header); break;
        case PictureFormat::Gif: ok = ReadGif(in, header); break;
        case PictureFormat::Bmp: ok = ReadBmp(in, header); break;
        case PictureFormat::Tiff: {
            TiffFacts facts;
            ok = ReadTiff(in, 0, facts);
            // The sides are swapped for orientations 5 to 8, as for a JPEG.
            header.width = Sideways(facts.orientation) ? facts.height : facts.width;
            header.height = Sideways(facts.orientation) ? facts.width : facts.height;
            break;
        }
        case PictureFormat::None: ok = false; break;
        }
    }
    ::close(fd);
    // A zero side counts as failure, and the header is reset, including its format.
    if (!ok || header.width == 0 || header.height == 0) {
        header = {};
        return false;
    }
    return true;
}

} // namespace pictavo
