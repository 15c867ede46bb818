// PNG through libpng: zlib level 1 with the SUB filter (several times faster than the defaults
// for slightly larger files), resolution in the pHYs chunk.
#include "pdf2image/RasterEncoders.h"

#include <cmath>
#include <csetjmp>
#include <png.h>

namespace pictavo {

namespace {

// libpng requires an error handler that does not return: png_longjmp jumps back to the setjmp
// armed by whichever of Open, WriteRows or Finish is running, and that method then returns Fail().
void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped, so only errors stop the encoder.
void OnPngWarning(png_structp, png_const_charp) {}

class PngEncoder final : public CImageEncoder {
public:
    ~PngEncoder() override
    {
        if (png_)
            png_destroy_write_struct(&png_, &info_);
        if (file_)
            std::fclose(file_);
    }

    bool Open(int fd, int width, int height, int dpi) override
    {
        file_ = StreamOnDuplicate(fd);
        if (!file_)
            return false;
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (!png_)
            return false;
        info_ = png_create_info_struct(png_);
        if (!info_)
            return false;
        // WriteRows and Finish each arm their own target as well, because a longjmp may only land
        // in a frame that is still running.
        if (setjmp(png_jmpbuf(png_)))
            return Fail();
        png_init_io(png_, file_);
        png_set_compression_level(png_, 1);
        png_set_compression_buffer_size(png_, 256 * 1024);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Converts dots per inch to pixels per metre: 300 dpi gives 300 / 0.0254 = 11811.02,
        // rounded to 11811.
        auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
        png_set_pHYs(png_, info_, perMetre, perMetre, PNG_RESOLUTION_METER);
        png_write_info(png_, info_);
        open_ = true;
        return true;
    }

    bool WriteRows(const std::uint8_t* rgb, int rows, std::ptrdiff_t stride) override
    {
        // After any libpng error the encoder stays failed, and every later call returns false.
        if (failed_ || !open_)
            return false;
        if (setjmp(png_jmpbuf(png_)))
            return Fail();
        // Each row is read as width × 3 bytes of 8-bit RGB, as the header declares, with rows
        // `stride` bytes apart.
        for (int y = 0; y < rows; ++y)
            png_write_row(png_, rgb + y * stride);
        return true;
    }

    bool Finish() override
    {
        if (failed_ || !open_)
            return false;
        if (setjmp(png_jmpbuf(png_)))
            return Fail();
        png_write_end(png_, nullptr);
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        // The fclose result counts too, so a write error that shows up only on close is still
        // reported; clearing file_ keeps the destructor from closing the stream again.
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        return ok;
    }

private:
    bool Fail()
    {
        failed_ = true;
        return false;
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::FILE* file_ = nullptr;
    bool open_ = false;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<CImageEncoder> MakePngEncoder()
{
    return std::make_unique<PngEncoder>();
}

} // namespace pictavo
