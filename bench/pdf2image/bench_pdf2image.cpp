// Converts one PDF with the program's renderer and prints "pages seconds bytes" for the
// benchmark script: bench_pdf2image PDF EXT DPI OUTDIR [long|horizontal]
#include "pdf2image/CPDF2ImageConverter.h"
#include "pdf2image/PageRange.h"
#include "pdf2image/PdfDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Times one ConvertFile call. The page count is taken afterwards from a separate load of the PDF,
// outside the timed part.
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PDF jpg|png|bmp DPI OUTDIR [long|horizontal]\n", argv[0]);
        return 2;
    }
    pictavo::CPDF2ImageConvertParam p;
    p.sourcePath = argv[1];
    p.extension = argv[2];
    p.dpi = std::atoi(argv[3]);
    p.outputDir = std::string(argv[4]) + "/";
    p.baseName = "long";
    std::string mode = argc > 5 ? argv[5] : "";
    // "horizontal" also turns on the long picture; any other fifth argument, or none, gives one
    // image per page.
    p.longPicture = mode == "long" || mode == "horizontal";
    p.horizontal = mode == "horizontal";
    std::filesystem::create_directories(p.outputDir);

    pictavo::CPDF2ImageConverter converter;
    std::string error;
    // Only the last reported error is kept. Any error ends the run with code 1, even when some
    // files were written.
    converter.SetErrorCallback([&](int code, const std::string& message, const std::string&) {
        error = std::to_string(code) + " " + message;
    });
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> written = converter.ConvertFile(p);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!error.empty()) {
        std::fprintf(stderr, "failed: %s\n", error.c_str());
        return 1;
    }
    std::uintmax_t bytes = 0;
    for (const std::string& f : written)
        bytes += std::filesystem::file_size(f);
    // When the PDF cannot be loaded again, the page count prints as 0 rather than failing.
    auto doc = pictavo::CPdfDocument::Load(pictavo::ReadFileBytes(p.sourcePath));
    // A fourth number is printed after the bytes: the count of files the converter returned.
    std::printf("%d %.3f %ju %zu\n", doc ? doc->PageCount() : 0, seconds, bytes, written.size());
    return 0;
}
