#include "image/JpegAdapter.h"

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pictavo::jpeg {
namespace {

constexpr int kBandRows = 16;
constexpr int kMarkerApp1 = JPEG_APP0 + 1;
constexpr int kMarkerApp2 = JPEG_APP0 + 2;

// libjpeg reports errors through a callback that must not return: it jumps back here.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = {};
    bool truncated = false;  // the data ended early; the rest was filled in
    bool cancelled = false;
};

void OnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->text);
    std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        errors->truncated = true;
        (*cinfo->err->format_message)(cinfo, errors->text);
    }
}

void Prepare(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
}

std::uint16_t Get16(const unsigned char* p, bool little) {
    return little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Get32(const unsigned char* p, bool little) {
    return little ? static_cast<std::uint32_t>(Get16(p, true) | (Get16(p + 2, true) << 16))
                  : static_cast<std::uint32_t>((Get16(p, false) << 16) | Get16(p + 2, false));
}

// The EXIF orientation (1 when there is none or it cannot be read).
int Orientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        if (m->marker != kMarkerApp1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const unsigned char* tiff = m->data + 6;
        const std::size_t size = m->data_length - 6;
        const bool little = tiff[0] == 'I';
        const std::uint64_t ifd = Get32(tiff + 4, little);
        if (ifd + 2 > size)
            return 1;
        const unsigned count = Get16(tiff + ifd, little);
        for (std::uint64_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= size; ++i) {
            const unsigned char* entry = tiff + ifd + 2 + i * 12;
            if (Get16(entry, little) == 0x0112)
                return Get16(entry + 8, little);
        }
    }
    return 1;
}

// Whether the data ends with the end-of-image marker (trailing padding aside).
bool EndsComplete(const std::string& bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && (bytes[end - 1] == '\0' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    return end >= 4 && static_cast<unsigned char>(bytes[end - 2]) == 0xFF &&
           static_cast<unsigned char>(bytes[end - 1]) == 0xD9;
}

bool IsIccProfile(const jpeg_saved_marker_ptr m) {
    return m->marker == kMarkerApp2 && m->data_length >= 12 && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0;
}

// The markers libjpeg writes itself (JFIF, Adobe) are not copied.
bool Carried(const jpeg_saved_marker_ptr m, bool keepMetadata) {
    if (m->marker == JPEG_APP0 || m->marker == JPEG_APP0 + 14)
        return false;
    return keepMetadata || IsIccProfile(m);
}

// Encoded bytes go into a string, a chunk at a time.
struct StringDestination {
    jpeg_destination_mgr base;
    std::string* out = nullptr;
    JOCTET chunk[65536];
};

void OnStart(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    dest->base.next_output_byte = dest->chunk;
    dest->base.free_in_buffer = sizeof dest->chunk;
}

boolean OnChunkFull(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    dest->out->append(reinterpret_cast<const char*>(dest->chunk), sizeof dest->chunk);
    OnStart(cinfo);
    return TRUE;
}

void OnEnd(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    dest->out->append(reinterpret_cast<const char*>(dest->chunk), sizeof dest->chunk - dest->base.free_in_buffer);
}

// Both objects of one recompression, destroyed on every path.
struct Codec {
    jpeg_decompress_struct in {};
    jpeg_compress_struct out {};
    ErrorManager errors;  // both report here: one place to jump back to
    StringDestination destination;
    std::string encoded;
    Codec() {
        destination.base.init_destination = OnStart;
        destination.base.empty_output_buffer = OnChunkFull;
        destination.base.term_destination = OnEnd;
        destination.out = &encoded;
        Prepare(errors);
        in.err = &errors.base;
        out.err = &errors.base;
        jpeg_create_decompress(&in);
        jpeg_create_compress(&out);
    }
    ~Codec() {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
    }
};

void SetUpOutput(Codec& c, int quality) {
    jpeg_compress_struct& out = c.out;
    out.image_width = c.in.output_width;
    out.image_height = c.in.output_height;
    out.input_components = c.in.output_components;
    out.in_color_space = c.in.out_color_space;
    jpeg_set_defaults(&out);  // 2x2 chroma for YCbCr
    jpeg_set_quality(&out, quality, TRUE);
    out.optimize_coding = TRUE;
    out.density_unit = c.in.density_unit;
    out.X_density = c.in.X_density;
    out.Y_density = c.in.Y_density;
    out.dest = &c.destination.base;
}

// The body of Recompress; returns false when libjpeg jumped out (the reason is in the codec).
// Nothing here owns memory outside libjpeg's pools, so the jump skips no destructor.
bool Run(Codec& c, const std::string& bytes, int quality, bool keepMetadata, const ProgressFn& progress,
         std::size_t memoryBudget) {
    if (setjmp(c.errors.jump) != 0)
        return false;
    // Optimised tables (and a progressive source) keep a whole picture of coefficients; past
    // the budget libjpeg, which has no backing store, stops with an error instead.
    c.in.mem->max_memory_to_use = static_cast<long>(memoryBudget / 2);
    c.out.mem->max_memory_to_use = static_cast<long>(memoryBudget / 2);
    jpeg_mem_src(&c.in, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&c.in, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&c.in, JPEG_COM, 0xFFFF);
    jpeg_read_header(&c.in, TRUE);
    c.in.out_color_space = c.in.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_YCbCr;  // no RGB round trip
    jpeg_start_decompress(&c.in);
    SetUpOutput(c, quality);
    jpeg_start_compress(&c.out, TRUE);
    for (jpeg_saved_marker_ptr m = c.in.marker_list; m != nullptr; m = m->next)
        if (Carried(m, keepMetadata))
            jpeg_write_marker(&c.out, m->marker, m->data, m->data_length);
    const JDIMENSION stride = c.in.output_width * static_cast<JDIMENSION>(c.in.output_components);
    JSAMPARRAY rows = (*c.in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.in), JPOOL_IMAGE, stride, kBandRows);
    while (c.in.output_scanline < c.in.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&c.in, rows, kBandRows);
        jpeg_write_scanlines(&c.out, rows, got);
        if (c.errors.truncated)
            return false;  // damaged: ImageMagick decides what it still gives, no need to fill the rest
        if (progress && !progress("Load/Image/jpeg", c.in.output_scanline, c.in.output_height)) {
            c.errors.cancelled = true;
            return false;
        }
    }
    jpeg_finish_compress(&c.out);
    jpeg_finish_decompress(&c.in);
    return true;
}

} // namespace

ImgStatus ReadHeader(const std::string& bytes, Header& header) {
    header = Header{};
    jpeg_decompress_struct in {};
    ErrorManager errors;
    Prepare(errors);
    in.err = &errors.base;
    jpeg_create_decompress(&in);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&in);
        return ImgStatus::Fail(ImgError::Damaged, std::string("libjpeg: ") + errors.text);
    }
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_save_markers(&in, kMarkerApp1, 0xFFFF);
    jpeg_read_header(&in, TRUE);
    header.width = in.image_width;
    header.height = in.image_height;
    const bool colours = (in.jpeg_color_space == JCS_YCbCr && in.num_components == 3) ||
                         (in.jpeg_color_space == JCS_GRAYSCALE && in.num_components == 1);
    header.direct = colours && Orientation(in.marker_list) == 1 && EndsComplete(bytes);
    jpeg_destroy_decompress(&in);
    return ImgStatus::Ok();
}

ImgStatus Recompress(const std::string& bytes, int quality, bool keepMetadata, const ProgressFn& progress,
                     std::string& out, std::size_t memoryBudget) {
    out.clear();
    Codec codec;
    const bool done = Run(codec, bytes, quality, keepMetadata, progress, memoryBudget);
    if (codec.errors.cancelled)
        return ImgStatus::Fail(ImgError::Cancelled);
    if (!done || codec.errors.truncated)
        return ImgStatus::Fail(ImgError::Damaged, std::string("libjpeg: ") + codec.errors.text);
    if (progress)
        progress("Save/Image/jpeg", 1, 1);
    out = std::move(codec.encoded);
    return ImgStatus::Ok();
}

} // namespace pictavo::jpeg
