// JPEG through libjpeg(-turbo), quality 75, resolution in the JFIF header.
#include "pdf2image/RasterEncoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace pictavo {

namespace {

// pub must stay the first member, because libjpeg hands back only the pointer to it and
// OnJpegError casts that pointer to JpegError.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return. This jumps to the setjmp of whichever method is running.
[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings and trace messages are dropped.
void OnJpegMessage(j_common_ptr) {}

class JpegEncoder final : public CImageEncoder {
public:
    ~JpegEncoder() override
    {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
        if (file_)
            std::fclose(file_);
    }

    bool Open(int fd, int width, int height, int dpi) override
    {
        file_ = StreamOnDuplicate(fd);
        if (!file_)
            return false;
        cinfo_.err = jpeg_std_error(&err_.pub);
        err_.pub.error_exit = OnJpegError;
        err_.pub.output_message = OnJpegMessage;
        // Re-armed in each method, because the jump target must be a frame that is still live. Any
        // libjpeg error inside this method returns through Fail.
        if (setjmp(err_.jump))
            return Fail();
        jpeg_create_compress(&cinfo_);
        created_ = true;
        jpeg_stdio_dest(&cinfo_, file_);
        cinfo_.image_width = static_cast<JDIMENSION>(width);
        cinfo_.image_height = static_cast<JDIMENSION>(height);
        cinfo_.input_components = 3;
        cinfo_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo_);
        jpeg_set_quality(&cinfo_, 75, TRUE);
        cinfo_.density_unit = 1;  // dots per inch
        // The JFIF density fields are 16-bit. Example: 100000 dpi is written as 65535.
        cinfo_.X_density = cinfo_.Y_density = static_cast<UINT16>(std::clamp(dpi, 1, 65535));
        jpeg_start_compress(&cinfo_, TRUE);
        return true;
    }

    bool WriteRows(const std::uint8_t* rgb, int rows, std::ptrdiff_t stride) override
    {
        // After any error every later call fails at once, without touching libjpeg.
        if (failed_ || !created_)
            return false;
        if (setjmp(err_.jump))
            return Fail();
        for (int y = 0; y < rows; ++y) {
            // libjpeg's row type is non-const, but the rows are only read.
            JSAMPROW row = const_cast<JSAMPROW>(rgb + y * stride);
            jpeg_write_scanlines(&cinfo_, &row, 1);
        }
        return true;
    }

    bool Finish() override
    {
        if (failed_ || !created_)
            return false;
        if (setjmp(err_.jump))
            return Fail();
        jpeg_finish_compress(&cinfo_);
        // jpeg_stdio_dest writes through the stream's buffer, so a write error shows only at flush
        // or through ferror.
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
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

    jpeg_compress_struct cinfo_{};
    JpegError err_{};
    std::FILE* file_ = nullptr;
    bool created_ = false;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<CImageEncoder> MakeJpegEncoder()
{
    return std::make_unique<JpegEncoder>();
}

} // namespace pictavo
