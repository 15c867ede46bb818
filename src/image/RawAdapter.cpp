/*
 * Decodes camera raw files from memory with LibRaw. Opened creates a processor with a raw-memory
 * cap and opens the buffer. ReadSize stops after size adjustment. Develop runs unpack,
 * dcraw_process and dcraw_make_mem_image, and copies the 16-bit RGB result into Developed.
 * FromLibRaw turns any failing code into an ImgError category carrying LibRaw's text.
 */
#include "image/RawAdapter.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace pictavo::raw {
namespace {

// LibRaw keeps its raw data and the developed picture together in memory.
constexpr unsigned kMaxRawMemoryMb = 1024;

// Unlisted codes fall to Damaged along with the I/O and data errors.
ImgStatus FromLibRaw(int code) {
    const std::string text = libraw_strerror(code);
    switch (code) {
    case LIBRAW_SUCCESS: return ImgStatus::Ok();
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE:
        return ImgStatus::Fail(ImgError::Unsupported, "LibRaw: " + text);
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
        return ImgStatus::Fail(ImgError::TooLarge, "LibRaw: " + text);
    case LIBRAW_CANCELLED_BY_CALLBACK:
        return ImgStatus::Fail(ImgError::Cancelled);
    case LIBRAW_IO_ERROR:
    case LIBRAW_DATA_ERROR:
    case LIBRAW_UNSPECIFIED_ERROR:
    default:
        return ImgStatus::Fail(ImgError::Damaged, "LibRaw: " + text);
    }
}

// Passed to LibRaw as a void pointer, so the callback can reach the caller's goOn and a running
// count.
struct Progress {
    const GoOnFn* goOn = nullptr;
    std::int64_t steps = 0;
};

// LibRaw reports its stages one after the other; the count of stages is the progress.
int OnProgress(void* data, LibRaw_progress, int, int) {
    auto* progress = static_cast<Progress*>(data);
    // Returning 0 lets LibRaw go on, including when no callback is set.
    if (progress->goOn == nullptr || !*progress->goOn)
        return 0;
    ++progress->steps;
    // Nonzero stops LibRaw, which reports LIBRAW_CANCELLED_BY_CALLBACK, and FromLibRaw turns that
    // into Cancelled.
    return (*progress->goOn)(progress->steps, 16) ? 0 : 1;
}

std::unique_ptr<LibRaw> Opened(const void* data, std::size_t size, int& code) {
    // The processor is returned even when open_buffer fails; callers check code before any further
    // call.
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    processor->imgdata.params.max_raw_memory_mb = kMaxRawMemoryMb;
    code = processor->open_buffer(const_cast<void*>(data), size);
    return processor;
}

} // namespace

ImgStatus ReadSize(const void* data, std::size_t size, unsigned& width, unsigned& height) {
    int code = LIBRAW_SUCCESS;
    const auto processor = Opened(data, size, code);
    if (code == LIBRAW_SUCCESS)
        code = processor->adjust_sizes_info_only();
    if (code != LIBRAW_SUCCESS)
        return FromLibRaw(code);
    // adjust_sizes_info_only has already turned the sizes as the camera was held.
    const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
    width = sizes.iwidth;
    height = sizes.iheight;
    if (width == 0 || height == 0)
        return ImgStatus::Fail(ImgError::Damaged, "图片尺寸为 0（LibRaw）");
    return ImgStatus::Ok();
}

ImgStatus Develop(const void* data, std::size_t size, const GoOnFn& goOn, Developed& out) {
    out = Developed{};
    int code = LIBRAW_SUCCESS;
    const auto processor = Opened(data, size, code);
    Progress progress{&goOn, 0};
    processor->set_progress_handler(OnProgress, &progress);
    libraw_output_params_t& params = processor->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 16;
    params.output_color = 1;  // sRGB
    // Each stage runs only after the previous one succeeded, so the first failing code is the one
    // reported.
    if (code == LIBRAW_SUCCESS)
        code = processor->unpack();
    if (code == LIBRAW_SUCCESS)
        code = processor->dcraw_process();
    libraw_processed_image_t* image = nullptr;
    if (code == LIBRAW_SUCCESS)
        image = processor->dcraw_make_mem_image(&code);  // turns the picture as the camera held it
    if (code != LIBRAW_SUCCESS || image == nullptr) {
        LibRaw::dcraw_clear_mem(image);
        // A success code with no image still counts as a failure and maps to Damaged.
        return FromLibRaw(code != LIBRAW_SUCCESS ? code : LIBRAW_UNSPECIFIED_ERROR);
    }
    // Only a three-colour 16-bit bitmap matches out.rgb's layout of width*height*3 samples;
    // 4000x3000 gives 36,000,000 samples.
    const bool usable = image->type == LIBRAW_IMAGE_BITMAP && image->colors == 3 && image->bits == 16 &&
                        image->width > 0 && image->height > 0;
    if (usable) {
        out.width = image->width;
        out.height = image->height;
        out.rgb.resize(static_cast<std::size_t>(image->width) * image->height * 3);
        // The samples are copied before the image is released just below.
        std::memcpy(out.rgb.data(), image->data, out.rgb.size() * sizeof(std::uint16_t));
    }
    LibRaw::dcraw_clear_mem(image);
    if (!usable)
        return ImgStatus::Fail(ImgError::Unsupported, "不是 RGB 图片（LibRaw）");
    return ImgStatus::Ok();
}

} // namespace pictavo::raw
