// Compresses one PDF through the module's compressor, as the mission would, and prints the
// outcome. Used by run_bench.py to time it against the gs command with the same arguments.
//   bench_pdfcompress SOURCE OUTPUT PRESET RESOLUTION DOWNSAMPLE(0|1)
#include "pdfcompress/CPDFCompress.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SOURCE OUTPUT PRESET RESOLUTION DOWNSAMPLE\n", argv[0]);
        return 2;
    }
    pictavo::CPDFCompress gs;
    int code = 1;
    std::string message;
    gs.onError = gs.onFinished = [&](int c, const std::string& m, const std::string&) {
        code = c;
        message = m;
    };
    gs.Compress(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]) != 0);
    std::printf("%d %s %d pages\n", code, message.c_str(), gs.totalPages);
    return code == 0 ? 0 : 1;
}
