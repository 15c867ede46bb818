#pragma once
// The small raster layer of the renderer: 24-bit RGB bitmaps over pixel buffers, each with a
// resolution, scaled drawing, and encoders chosen by MIME type that write row by row.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pictavo {

// A 24-bit RGB picture (R, G, B bytes), rows `stride` bytes apart. It either owns its buffer
// or views one that `keeper` keeps alive (a rendered page, without copying it).
class CRasterBitmap {
public:
    CRasterBitmap() = default;
    // An owned, white bitmap; IsNull() when the buffer cannot be allocated.
    CRasterBitmap(int width, int height);
    // A view of `pixels`; `keeper` owns them.
    CRasterBitmap(int width, int height, std::ptrdiff_t stride, const std::uint8_t* pixels,
                  std::shared_ptr<const void> keeper);

    bool IsNull() const { return pixels_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::ptrdiff_t Stride() const { return stride_; }
    const std::uint8_t* Row(int y) const { return pixels_ + y * stride_; }
    // Writable only for owned bitmaps.
    std::uint8_t* MutableRow(int y);

    // What keeps the pixels alive (for views into the same buffer).
    const std::shared_ptr<const void>& Keeper() const { return keeper_; }

    int Dpi() const { return dpi_; }
    void SetResolution(int dpi) { dpi_ = dpi; }

private:
    int width_ = 0;
    int height_ = 0;
    std::ptrdiff_t stride_ = 0;
    const std::uint8_t* pixels_ = nullptr;
    std::uint8_t* writable_ = nullptr;
    std::shared_ptr<const void> keeper_;
    int dpi_ = 96;
};

// Draws all of `src` into the rectangle (x, y, w, h) of `dst`, scaling smoothly when the
// sizes differ. Parts outside `dst` are clipped. False when the scaled copy cannot be made.
bool DrawScaled(const CRasterBitmap& src, CRasterBitmap& dst, int x, int y, int w, int h);
// `src` scaled to w × h (the same pixels, not copied, when the size already matches).
CRasterBitmap ScaledTo(const CRasterBitmap& src, int w, int h);

// "image/jpeg" for "jpg" (and the misspelling "jepg"), "image/png" for "png", else "image/bmp".
std::string_view MimeTypeForExtension(std::string_view extension);

// The largest picture a format can hold. JPEG stops at 65,500 pixels a side; PNG at what
// libpng writes by default (1,000,000); BMP at 32-bit sizes with the file under 4 GiB.
bool FormatCanHold(std::string_view mime, std::int64_t width, std::int64_t height);

// Writes one picture row by row, top to bottom, into an open, empty file.
class CImageEncoder {
public:
    virtual ~CImageEncoder() = default;
    // Writes the header of a width × height picture with the given resolution to `fd`, which
    // stays the caller's (the encoder writes through its own duplicate).
    virtual bool Open(int fd, int width, int height, int dpi) = 0;
    // `rows` rows of `width` RGB pixels each, `stride` bytes apart.
    virtual bool WriteRows(const std::uint8_t* rgb, int rows, std::ptrdiff_t stride) = 0;
    // Completes the file and closes it; false when anything could not be written.
    virtual bool Finish() = 0;
};

// The encoder for a MIME type, or null for an unknown type. JPEG at quality 75, PNG at zlib
// level 1 with the SUB filter, BMP 24-bit; all three store the resolution.
std::unique_ptr<CImageEncoder> FindEncoder(std::string_view mime);

// Writes a whole bitmap over the existing file `path` with the encoder that the extension
// selects, at the bitmap's resolution.
bool SaveBitmap(const CRasterBitmap& bitmap, const std::string& path, std::string_view extension);

} // namespace pictavo
