#include "pdfcompress/JpegLossless.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

namespace pictavo {

namespace {

constexpr std::size_t kBothFormsBelow = 16 * 1024;

// libjpeg reports errors through a callback that must not return: it jumps back here.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false;
};

void OnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// A warning means damaged data that libjpeg filled in; such a picture is left as it is.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        reinterpret_cast<ErrorManager*>(cinfo->err)->warned = true;
}

void Prepare(ErrorManager& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
}

struct Reader {
    jpeg_decompress_struct in {};
    ErrorManager errors;
    Reader()
    {
        Prepare(errors);
        in.err = &errors.base;
        jpeg_create_decompress(&in);
    }
    ~Reader() { jpeg_destroy_decompress(&in); }
};

// Encoded bytes go into a string, a chunk at a time.
struct Writer {
    jpeg_compress_struct out {};
    ErrorManager errors;
    jpeg_destination_mgr destination {};
    std::string bytes;
    JOCTET chunk[65536];
    Writer()
    {
        Prepare(errors);
        out.err = &errors.base;
        jpeg_create_compress(&out);
        destination.init_destination = Start;
        destination.empty_output_buffer = Full;
        destination.term_destination = End;
        out.dest = &destination;
        out.client_data = this;
    }
    ~Writer() { jpeg_destroy_compress(&out); }

    static Writer& Of(j_compress_ptr cinfo) { return *static_cast<Writer*>(cinfo->client_data); }
    static void Start(j_compress_ptr cinfo)
    {
        Writer& w = Of(cinfo);
        w.destination.next_output_byte = w.chunk;
        w.destination.free_in_buffer = sizeof w.chunk;
    }
    static boolean Full(j_compress_ptr cinfo)
    {
        Writer& w = Of(cinfo);
        w.bytes.append(reinterpret_cast<const char*>(w.chunk), sizeof w.chunk);
        Start(cinfo);
        return TRUE;
    }
    static void End(j_compress_ptr cinfo)
    {
        Writer& w = Of(cinfo);
        w.bytes.append(reinterpret_cast<const char*>(w.chunk), sizeof w.chunk - w.destination.free_in_buffer);
    }
};

// The picture's coefficients, or null. Nothing here owns memory outside libjpeg's pools, so a
// jump skips no destructor.
jvirt_barray_ptr* ReadCoefficients(Reader& r, std::string_view jpeg, std::size_t memoryBudget)
{
    if (setjmp(r.errors.jump) != 0)
        return nullptr;
    r.in.mem->max_memory_to_use = static_cast<long>(memoryBudget);
    jpeg_mem_src(&r.in, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    // Every marker is written again as it was: Adobe's and JFIF's tell readers the colours.
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&r.in, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&r.in, JPEG_COM, 0xFFFF);
    if (jpeg_read_header(&r.in, TRUE) != JPEG_HEADER_OK)
        return nullptr;
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&r.in);
    return r.errors.warned ? nullptr : coefficients;
}

bool WriteCoefficients(Writer& w, Reader& r, jvirt_barray_ptr* coefficients, bool progressive,
                       std::size_t memoryBudget)
{
    if (setjmp(w.errors.jump) != 0)
        return false;
    w.out.mem->max_memory_to_use = static_cast<long>(memoryBudget);
    jpeg_copy_critical_parameters(&r.in, &w.out);
    w.out.optimize_coding = TRUE;
    if (progressive)
        jpeg_simple_progression(&w.out);
    // The source's own markers follow instead.
    w.out.write_JFIF_header = FALSE;
    w.out.write_Adobe_marker = FALSE;
    jpeg_write_coefficients(&w.out, coefficients);
    for (jpeg_saved_marker_ptr m = r.in.marker_list; m != nullptr; m = m->next)
        jpeg_write_marker(&w.out, m->marker, m->data, m->data_length);
    jpeg_finish_compress(&w.out);
    return !w.errors.warned;
}

} // namespace

std::string OptimizeJpeg(std::string_view jpeg, const std::function<bool()>& cancelled, std::size_t memoryBudget)
{
    Reader reader;
    jvirt_barray_ptr* coefficients = ReadCoefficients(reader, jpeg, memoryBudget);
    if (coefficients == nullptr)
        return {};
    std::string best;
    // Past a few kilobytes the progressive form is all but always the smaller; trying both
    // there would double the time for a fraction of a percent.
    const bool large = jpeg.size() >= kBothFormsBelow;
    for (bool progressive : {false, true}) {
        if (large && !progressive)
            continue;
        if (cancelled && cancelled())
            return {};
        Writer writer;
        if (!WriteCoefficients(writer, reader, coefficients, progressive, memoryBudget))
            continue;
        const std::size_t limit = best.empty() ? jpeg.size() : best.size();
        if (writer.bytes.size() < limit)
            best = std::move(writer.bytes);
    }
    return best;
}

} // namespace pictavo
