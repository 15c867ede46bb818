/*
 * Builds and views 24-bit RGB bitmaps, scales them through QImage, and writes them out through the
 * encoder that the extension selects. Copies of a CRasterBitmap share one buffer through the
 * shared_ptr keeper, and the views ScaledTo returns keep their QImage alive in the same way.
 * SaveBitmap is the path that ties it all together: extension to MIME type, a size check for that
 * format, the encoder's header, rows in chunks of 64, then Finish.
 */
#include "pdf2image/Raster.h"

#include "pdf2image/RasterEncoders.h"

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pictavo {

CRasterBitmap::CRasterBitmap(int width, int height)
{
    // Non-positive sizes leave a null bitmap instead of a zero-sized buffer.
    if (width <= 0 || height <= 0)
        return;
    // Each row is padded to a multiple of four bytes: width 5 gives 15 bytes, rounded up to a
    // stride of 16.
    std::ptrdiff_t stride = (static_cast<std::ptrdiff_t>(width) * 3 + 3) & ~std::ptrdiff_t{3};
    std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // With nothrow new, a buffer too large to allocate leaves a null bitmap with all fields zero
    // instead of throwing.
    std::shared_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
    if (!buffer)
        return;
    // Every byte is 0xFF, so every pixel starts out white.
    std::memset(buffer.get(), 0xFF, bytes);
    width_ = width;
    height_ = height;
    stride_ = stride;
    writable_ = buffer.get();
    pixels_ = buffer.get();
    keeper_ = std::move(buffer);
}

CRasterBitmap::CRasterBitmap(int width, int height, std::ptrdiff_t stride, const std::uint8_t* pixels,
                             std::shared_ptr<const void> keeper)
    : width_(width), height_(height), stride_(stride), pixels_(pixels), keeper_(std::move(keeper))
{
}

std::uint8_t* CRasterBitmap::MutableRow(int y)
{
    // Views built by the other constructor have no writable pointer and get null here; y is not
    // range-checked.
    return writable_ ? writable_ + y * stride_ : nullptr;
}

CRasterBitmap ScaledTo(const CRasterBitmap& src, int w, int h)
{
    if (src.IsNull() || w <= 0 || h <= 0)
        return {};
    // A matching size returns a copy that shares the keeper, so no pixels are copied.
    if (src.Width() == w && src.Height() == h)
        return src;
    // The QImage wraps the source rows in place, and the stride is passed so the padding is
    // skipped.
    QImage view(src.Row(0), src.Width(), src.Height(), static_cast<qsizetype>(src.Stride()), QImage::Format_RGB888);
    QImage scaled = view.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB888);
    // A failed or wrongly sized scale gives a null bitmap.
    if (scaled.isNull() || scaled.width() != w || scaled.height() != h)
        return {};
    // The QImage moves into a shared keeper, which owns the scaled pixels the returned view points
    // at.
    auto keeper = std::make_shared<QImage>(std::move(scaled));
    const QImage& img = *keeper;
    CRasterBitmap out(w, h, static_cast<std::ptrdiff_t>(img.bytesPerLine()), img.constBits(), keeper);
    out.SetResolution(src.Dpi());
    return out;
}

bool DrawScaled(const CRasterBitmap& src, CRasterBitmap& dst, int x, int y, int w, int h)
{
    // Only an owned destination has writable rows to copy into.
    if (dst.IsNull() || !dst.MutableRow(0))
        return false;
    CRasterBitmap scaled = ScaledTo(src, w, h);
    if (scaled.IsNull())
        return false;
    // The scaled copy is clipped to dst: with x = -10, w = 50 and dst 30 wide, columns 0 to 30 are
    // filled from source column 10 onward.
    int x0 = std::max(x, 0);
    int x1 = std::min(x + w, dst.Width());
    int y0 = std::max(y, 0);
    int y1 = std::min(y + h, dst.Height());
    // A rectangle wholly outside dst draws nothing but still counts as success.
    if (x0 >= x1 || y0 >= y1)
        return true;
    for (int row = y0; row < y1; ++row)
        std::memcpy(dst.MutableRow(row) + static_cast<std::ptrdiff_t>(x0) * 3,
                    scaled.Row(row - y) + static_cast<std::ptrdiff_t>(x0 - x) * 3,
                    static_cast<std::size_t>(x1 - x0) * 3);
    return true;
}

std::string_view MimeTypeForExtension(std::string_view extension)
{
    if (extension == "jpg" || extension == "jepg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    return "image/bmp";
}

bool FormatCanHold(std::string_view mime, std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (mime == "image/jpeg")
        return width <= kJpegMaxSide && height <= kJpegMaxSide;
    if (mime == "image/png")
        return width <= kPngMaxSide && height <= kPngMaxSide;
    return BmpCanHold(width, height);
}

std::unique_ptr<CImageEncoder> FindEncoder(std::string_view mime)
{
    if (mime == "image/jpeg")
        return MakeJpegEncoder();
    if (mime == "image/png")
        return MakePngEncoder();
    if (mime == "image/bmp")
        return MakeBmpEncoder();
    return nullptr;
}

bool SaveBitmap(const CRasterBitmap& bitmap, const std::string& path, std::string_view extension)
{
    std::string_view mime = MimeTypeForExtension(extension);
    if (bitmap.IsNull() || !FormatCanHold(mime, bitmap.Width(), bitmap.Height()))
        return false;
    // Without O_CREAT the file must already exist; O_NOFOLLOW makes the open fail when the path is
    // a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::unique_ptr<CImageEncoder> encoder = FindEncoder(mime);
    bool ok = encoder && encoder->Open(fd, bitmap.Width(), bitmap.Height(), bitmap.Dpi());
    // Rows go to the encoder 64 at a time, with a shorter last chunk: 150 rows are written as 64,
    // 64 and 22.
    constexpr int kChunk = 64;
    for (int y = 0; ok && y < bitmap.Height(); y += kChunk)
        ok = encoder->WriteRows(bitmap.Row(y), std::min(kChunk, bitmap.Height() - y), bitmap.Stride());
    // Finish runs only when every earlier step succeeded; the descriptor is closed here either
    // way, because the encoder writes through its own duplicate.
    ok = ok && encoder->Finish();
    ::close(fd);
    return ok;
}

std::FILE* StreamOnDuplicate(int fd)
{
    // The duplicate carries close-on-exec, and closing the stream later leaves the caller's
    // descriptor open.
    int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return nullptr;
    std::FILE* f = ::fdopen(dup, "wb");
    // When fdopen fails, the duplicate is closed here so it does not leak.
    if (!f)
        ::close(dup);
    return f;
}

} // namespace pictavo
