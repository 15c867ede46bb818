#include "image/JpegAdapter.h"

#include "image/PictureTurn.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pictavo::jpeg {
namespace {

constexpr int kBandRows = 16;
// Whole pixels are placed 64 rows at a time: each shown row then gets whole cache lines.
constexpr unsigned kPixelBandRows = 64;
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

// The EXIF orientation: its value (1 when there is none or the block cannot be read, 0 when
// the tag holds no orientation) and where it sits in the saved marker.
struct OrientationTag {
    int value = 1;
    JOCTET* at = nullptr;
    bool little = false;
};

OrientationTag FindOrientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        if (m->marker != kMarkerApp1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        JOCTET* tiff = m->data + 6;
        const std::size_t size = m->data_length - 6;
        const bool little = tiff[0] == 'I';
        const std::uint64_t ifd = Get32(tiff + 4, little);
        if (ifd + 2 > size)
            return {};
        const unsigned count = Get16(tiff + ifd, little);
        for (std::uint64_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= size; ++i) {
            JOCTET* entry = tiff + ifd + 2 + i * 12;
            if (Get16(entry, little) != 0x0112)
                continue;
            const int value = Get16(entry + 8, little);
            // One SHORT from 1 to 8; any other form is left to ImageMagick's reading of it.
            if (Get16(entry + 2, little) != 3 || Get32(entry + 4, little) != 1 || value < 1 || value > 8)
                return {0, nullptr, little};
            return {value, entry + 8, little};
        }
    }
    return {};
}

// The carried EXIF block describes the picture as written: upright.
void SetUpright(const OrientationTag& tag) {
    if (tag.at == nullptr)
        return;
    tag.at[0] = tag.little ? 1 : 0;
    tag.at[1] = tag.little ? 0 : 1;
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

// `sideways`: the picture is turned a quarter, so its size and density swap.
void SetUpOutput(Codec& c, int quality, bool sideways) {
    jpeg_compress_struct& out = c.out;
    out.image_width = sideways ? c.in.output_height : c.in.output_width;
    out.image_height = sideways ? c.in.output_width : c.in.output_height;
    out.input_components = c.in.output_components;
    out.in_color_space = c.in.out_color_space;
    jpeg_set_defaults(&out);  // 2x2 chroma for YCbCr
    jpeg_set_quality(&out, quality, TRUE);
    out.optimize_coding = TRUE;
    out.density_unit = c.in.density_unit;
    out.X_density = sideways ? c.in.Y_density : c.in.X_density;
    out.Y_density = sideways ? c.in.X_density : c.in.Y_density;
    out.dest = &c.destination.base;
}

void WriteMarkers(Codec& c, bool keepMetadata, const OrientationTag& orientation, Turn turn) {
    if (keepMetadata && !turn.None())
        SetUpright(orientation);
    for (jpeg_saved_marker_ptr m = c.in.marker_list; m != nullptr; m = m->next)
        if (Carried(m, keepMetadata))
            jpeg_write_marker(&c.out, m->marker, m->data, m->data_length);
}

JSAMPARRAY Rows(Codec& c, JDIMENSION bytes, JDIMENSION count) {
    return (*c.in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.in), JPOOL_IMAGE, bytes, count);
}

// Reports progress; false (and the codec marked cancelled) when the caller asks to stop.
bool Proceed(Codec& c, const ProgressFn& progress, const char* tag, std::int64_t done, std::int64_t total) {
    if (!progress || progress(tag, done, total))
        return true;
    c.errors.cancelled = true;
    return false;
}

// An upright picture: decoded and encoded band by band.
bool Stream(Codec& c, const ProgressFn& progress) {
    const JDIMENSION stride = c.in.output_width * static_cast<JDIMENSION>(c.in.output_components);
    JSAMPARRAY rows = Rows(c, stride, kBandRows);
    while (c.in.output_scanline < c.in.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&c.in, rows, kBandRows);
        jpeg_write_scanlines(&c.out, rows, got);
        if (c.errors.truncated)
            return false;  // damaged: ImageMagick decides what it still gives, no need to fill the rest
        if (!Proceed(c, progress, "Load/Image/jpeg", c.in.output_scanline, c.in.output_height))
            return false;
    }
    return true;
}

// The whole picture, turned, in a form the encoder takes as it is: one plane of YCbCr (or grey)
// pixels, or the three planes of 4:2:0 samples, which spares the decoder's upsampling and
// (for a 4:2:0 source) the encoder's downsampling.
struct Plane {
    JSAMPARRAY shown = nullptr;
    unsigned width = 0;   // as shown, in samples
    unsigned height = 0;
    unsigned paddedWidth = 0;  // to whole blocks: the encoder takes raw planes as they are
    unsigned paddedHeight = 0;
    unsigned scale = 1;  // pixels a sample spans either way
};
struct Whole {
    Plane planes[3];
    int count = 1;
    unsigned pixelBytes = 1;
    unsigned chromaAcross = 1;  // stored chroma samples averaged into one 4:2:0 sample
    unsigned chromaDown = 1;
    Turn turn;
};

// Chroma stored at one sample for one or two pixels either way (4:4:4, 4:2:2, 4:4:0, 4:2:0)
// and both sides even: turned, every 4:2:0 chroma sample still covers the same 2 x 2 pixels.
bool TurnsAsPlanes(const jpeg_decompress_struct& in) {
    const jpeg_component_info* comp = in.comp_info;
    const auto oneOrTwo = [](int factor) { return factor == 1 || factor == 2; };
    return in.jpeg_color_space == JCS_YCbCr && in.num_components == 3 && oneOrTwo(comp[0].h_samp_factor) &&
           oneOrTwo(comp[0].v_samp_factor) && comp[1].h_samp_factor == 1 && comp[1].v_samp_factor == 1 &&
           comp[2].h_samp_factor == 1 && comp[2].v_samp_factor == 1 && in.image_width % 2 == 0 &&
           in.image_height % 2 == 0;
}

// Takes the whole picture's memory from the decoder's pool before the decoder starts, so that
// its own whole-picture buffers (a progressive source) get only what is left of `budget`.
void AllocateWhole(Codec& c, Turn turn, std::size_t budget, Whole& whole) {
    jpeg_calc_output_dimensions(&c.in);
    whole.turn = turn;
    const bool planes = TurnsAsPlanes(c.in);
    c.in.raw_data_out = planes ? TRUE : FALSE;
    whole.count = planes ? 3 : 1;
    whole.pixelBytes = planes ? 1 : static_cast<unsigned>(c.in.output_components);
    whole.chromaAcross = planes ? 2 / static_cast<unsigned>(c.in.comp_info[0].h_samp_factor) : 1;
    whole.chromaDown = planes ? 2 / static_cast<unsigned>(c.in.comp_info[0].v_samp_factor) : 1;
    const unsigned width = turn.transpose ? c.in.output_height : c.in.output_width;
    const unsigned height = turn.transpose ? c.in.output_width : c.in.output_height;
    const unsigned mcu = planes ? 16 : 1;
    std::size_t bytes = 0;
    for (int p = 0; p < whole.count; ++p) {
        Plane& plane = whole.planes[p];
        plane.scale = p == 0 ? 1 : 2;
        plane.width = width / plane.scale;
        plane.height = height / plane.scale;
        plane.paddedWidth = (width + mcu - 1) / mcu * mcu / plane.scale;
        plane.paddedHeight = (height + mcu - 1) / mcu * mcu / plane.scale;
        bytes += static_cast<std::size_t>(plane.paddedWidth) * plane.paddedHeight * whole.pixelBytes;
    }
    if (bytes > budget)
        ERREXIT1(&c.in, JERR_OUT_OF_MEMORY, 0);
    for (Plane& plane : whole.planes)
        if (plane.paddedWidth != 0)
            plane.shown = Rows(c, plane.paddedWidth * whole.pixelBytes, plane.paddedHeight);
}

// One block row of stored planes at a time (`bands`), chroma averaged down to 4:2:0 in `halved`.
struct PlaneBands {
    JSAMPARRAY bands[3] = {};
    JSAMPARRAY halved = nullptr;
};

PlaneBands AllocatePlaneBands(Codec& c, const Whole& whole) {
    PlaneBands b;
    const unsigned mcuWidth = 8 * static_cast<unsigned>(c.in.max_h_samp_factor);
    const unsigned mcus = (c.in.output_width + mcuWidth - 1) / mcuWidth;
    for (int p = 0; p < 3; ++p) {
        const jpeg_component_info& comp = c.in.comp_info[p];
        b.bands[p] = Rows(c, mcus * 8 * comp.h_samp_factor, 8 * comp.v_samp_factor);
    }
    if (whole.chromaAcross * whole.chromaDown > 1)
        b.halved = Rows(c, mcus * 8, 8);
    return b;
}

// Decodes one block row into the planes.
void DecodePlanes(Codec& c, Whole& whole, PlaneBands& b) {
    const unsigned width = c.in.output_width;
    const unsigned height = c.in.output_height;
    const unsigned first = c.in.output_scanline;
    const unsigned got = std::min<unsigned>(jpeg_read_raw_data(&c.in, b.bands, kBandRows), height - first);
    PlaceBand({b.bands[0], first, got, width, height, 1}, whole.turn, whole.planes[0].shown);
    const unsigned storedWidth = width * whole.chromaAcross / 2;
    const unsigned storedRows = got * whole.chromaDown / 2;
    for (int p = 1; p < 3; ++p) {
        JSAMPARRAY chroma = b.bands[p];
        if (b.halved != nullptr) {
            Halve(chroma, storedRows, storedWidth, whole.chromaAcross, whole.chromaDown, b.halved);
            chroma = b.halved;
        }
        PlaceBand({chroma, first / 2, got / 2, width / 2, height / 2, 1}, whole.turn, whole.planes[p].shown);
    }
}

// Decodes the whole picture band by band, each band placed where it shows.
bool DecodeWhole(Codec& c, Whole& whole, const ProgressFn& progress) {
    const unsigned width = c.in.output_width;
    const unsigned height = c.in.output_height;
    PlaneBands planes;
    JSAMPARRAY band = nullptr;
    if (whole.count == 3)
        planes = AllocatePlaneBands(c, whole);
    else
        band = Rows(c, width * whole.pixelBytes, kPixelBandRows);
    while (c.in.output_scanline < height) {
        if (whole.count == 3) {
            DecodePlanes(c, whole, planes);
        } else {
            const unsigned first = c.in.output_scanline;
            unsigned got = 0;
            while (got < kPixelBandRows && c.in.output_scanline < height && !c.errors.truncated)
                got += jpeg_read_scanlines(&c.in, band + got, kPixelBandRows - got);
            PlaceBand({band, first, got, width, height, whole.pixelBytes}, whole.turn, whole.planes[0].shown);
        }
        if (c.errors.truncated)
            return false;
        if (!Proceed(c, progress, "Load/Image/jpeg", std::min(c.in.output_scanline, height), height))
            return false;  // (a block row of planes may reach past the last row)
    }
    return true;
}

// Encodes the whole turned picture: rows straight from it, or planes a block row at a time.
bool EncodeWhole(Codec& c, Whole& whole, const ProgressFn& progress) {
    for (int p = 0; whole.count == 3 && p < 3; ++p) {
        const Plane& plane = whole.planes[p];
        PadEdges(plane.shown, plane.width, plane.height, plane.paddedWidth, plane.paddedHeight, 1);
    }
    const unsigned height = c.out.image_height;
    while (c.out.next_scanline < height) {
        const unsigned first = c.out.next_scanline;
        if (whole.count == 3) {
            JSAMPARRAY planes[3];
            for (int p = 0; p < 3; ++p)
                planes[p] = whole.planes[p].shown + first / whole.planes[p].scale;
            jpeg_write_raw_data(&c.out, planes, kBandRows);
        } else {
            jpeg_write_scanlines(&c.out, whole.planes[0].shown + first, std::min<unsigned>(kBandRows, height - first));
        }
        if (!Proceed(c, progress, "Save/Image/jpeg", std::min(c.out.next_scanline, height), height))
            return false;
    }
    return true;
}

// The body of Recompress; returns false when libjpeg jumped out (the reason is in the codec).
// Nothing here owns memory outside libjpeg's pools, so the jump skips no destructor.
bool Run(Codec& c, const std::string& bytes, int quality, bool keepMetadata, const ProgressFn& progress,
         std::size_t memoryBudget) {
    if (setjmp(c.errors.jump) != 0)
        return false;
    // Optimised tables (and a progressive source) keep a whole picture of coefficients; past
    // the budget libjpeg, which has no backing store, stops with an error instead.
    c.out.mem->max_memory_to_use = static_cast<long>(memoryBudget / 2);
    jpeg_mem_src(&c.in, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&c.in, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&c.in, JPEG_COM, 0xFFFF);
    jpeg_read_header(&c.in, TRUE);
    c.in.out_color_space = c.in.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_YCbCr;  // no RGB round trip
    const OrientationTag orientation = FindOrientation(c.in.marker_list);
    const Turn turn = Turn::ForOrientation(orientation.value);
    Whole whole;
    if (!turn.None())
        AllocateWhole(c, turn, memoryBudget / 2, whole);
    c.in.mem->max_memory_to_use = static_cast<long>(memoryBudget / 2);
    jpeg_start_decompress(&c.in);
    SetUpOutput(c, quality, turn.transpose);
    c.out.raw_data_in = c.in.raw_data_out;
    jpeg_start_compress(&c.out, TRUE);
    WriteMarkers(c, keepMetadata, orientation, turn);
    const bool done = turn.None() ? Stream(c, progress) : DecodeWhole(c, whole, progress) && EncodeWhole(c, whole, progress);
    if (!done)
        return false;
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
    const OrientationTag orientation = FindOrientation(in.marker_list);
    const bool sideways = Turn::ForOrientation(orientation.value).transpose;
    header.width = sideways ? in.image_height : in.image_width;
    header.height = sideways ? in.image_width : in.image_height;
    header.orientation = orientation.value;
    const bool colours = (in.jpeg_color_space == JCS_YCbCr && in.num_components == 3) ||
                         (in.jpeg_color_space == JCS_GRAYSCALE && in.num_components == 1);
    header.direct = colours && orientation.value != 0 && EndsComplete(bytes);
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
