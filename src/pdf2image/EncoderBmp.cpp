// 24-bit BMP written by hand: bottom-up rows, resolution in pixels per metre. Rows arrive top
// down, so each chunk goes to its own place in the file.
#include "pdf2image/RasterEncoders.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace pictavo {

namespace {

constexpr std::int64_t kHeaderBytes = 54;

std::int64_t RowBytes(std::int64_t width)
{
    // Rows are padded to a multiple of 4 bytes. Example: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    return (width * 3 + 3) & ~std::int64_t{3};
}

void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes at an explicit offset, so the stream's position is never used. An interrupted call is
// retried, a short write continues from where it stopped, and zero bytes written counts as
// failure.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

class BmpEncoder final : public CImageEncoder {
public:
    ~BmpEncoder() override
    {
        if (file_)
            std::fclose(file_);
    }

    bool Open(int fd, int width, int height, int dpi) override
    {
        // Checked before any file is touched, so a picture too large for the format opens nothing.
        if (!BmpCanHold(width, height))
            return false;
        file_ = StreamOnDuplicate(fd);
        if (!file_)
            return false;
        width_ = width;
        height_ = height;
        rowBytes_ = RowBytes(width);
        std::uint8_t h[kHeaderBytes] = {};
        // Inches to metres. Example: 192 dpi gives 7559 pixels per metre.
        auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
        h[0] = 'B';
        h[1] = 'M';
        // The header fields are, in order: file size, pixel data offset, 40-byte info header,
        // width, positive height (meaning bottom-up rows), 1 plane, 24 bits, image size and the
        // two resolutions.
        Put32(h + 2, static_cast<std::uint32_t>(kHeaderBytes + rowBytes_ * height));
        Put32(h + 10, kHeaderBytes);
        Put32(h + 14, 40);
        Put32(h + 18, static_cast<std::uint32_t>(width));
        Put32(h + 22, static_cast<std::uint32_t>(height));
        Put16(h + 26, 1);
        Put16(h + 28, 24);
        Put32(h + 34, static_cast<std::uint32_t>(rowBytes_ * height));
        Put32(h + 38, perMetre);
        Put32(h + 42, perMetre);
        ok_ = WriteAll(fileno(file_), h, sizeof h, 0);
        return ok_;
    }

    bool WriteRows(const std::uint8_t* rgb, int rows, std::ptrdiff_t stride) override
    {
        if (!ok_ || rows <= 0 || next_ + rows > height_)
            return ok_ = false;
        // Zero-filled, so the row padding bytes are written as 0.
        buffer_.assign(static_cast<std::size_t>(rowBytes_ * rows), 0);
        // The last row of this chunk comes first in the file.
        for (int i = 0; i < rows; ++i) {
            const std::uint8_t* src = rgb + static_cast<std::ptrdiff_t>(rows - 1 - i) * stride;
            std::uint8_t* dst = buffer_.data() + rowBytes_ * i;
            for (int x = 0; x < width_; ++x) {
                // Source pixels are RGB, and BMP stores them as BGR.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        // Example: height 100, next_ 0, rows 64 gives file rows 36..99. The chunk's row 63 lands
        // at file row 36.
        std::int64_t firstFileRow = height_ - (next_ + rows);
        next_ += rows;
        ok_ = WriteAll(fileno(file_), buffer_.data(), buffer_.size(),
                       static_cast<off_t>(kHeaderBytes + firstFileRow * rowBytes_));
        return ok_;
    }

    bool Finish() override
    {
        // Fails unless every row of the picture was written.
        bool ok = ok_ && next_ == height_;
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int next_ = 0;
    std::int64_t rowBytes_ = 0;
    bool ok_ = false;
    std::vector<std::uint8_t> buffer_;
};

} // namespace

bool BmpCanHold(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t kMaxInt = std::numeric_limits<std::int32_t>::max();
    // The header stores sizes as unsigned 32 bits and dimensions as signed 32 bits, so both limits
    // apply.
    if (width <= 0 || height <= 0 || width > kMaxInt || height > kMaxInt)
        return false;
    return kHeaderBytes + RowBytes(width) * height <= std::numeric_limits<std::uint32_t>::max();
}

std::unique_ptr<CImageEncoder> MakeBmpEncoder()
{
    return std::make_unique<BmpEncoder>();
}

} // namespace pictavo
