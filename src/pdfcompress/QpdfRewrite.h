#pragma once
// The lossless pass over a finished PDF, the module's only door to qpdf. It reads a PDF through
// a descriptor and writes the same pages again, smaller: objects packed into compressed object
// streams, streams whose filters are lossless decoded and stored again with Flate about as
// strong as zlib's level 9 (pictures also through PNG row filters; streams zlib already made
// at its strongest level are kept, another pass gains about 1 %), JPEG pictures stored again
// with optimised Huffman tables (the same coefficients, so the same pixels), identical streams
// stored once, and what nothing refers to left out. Any stream is changed only where that
// makes it smaller.
//
// It works on descriptors only and holds no state between calls, so that it can run in a
// process that may open no file: the caller opens the input and the output.
#include <cstdint>
#include <functional>
#include <string>

namespace pictavo {

enum class RewriteCode {
    Done = 0,
    Cancelled,
    Unreadable,  // damaged, not a PDF, or it needed repairs or warnings to be read
    Encrypted,   // left alone: rewriting would drop or change its protection
    WriteFailed, // the output could not be written
    Unverified,  // the written file did not open, or states another page count
};

// English texts of the codes, for the log; nothing here is shown to users.
const char* RewriteCodeText(RewriteCode code);

struct RewriteHooks {
    // Asked between objects and streams and inside long streams; true stops the run.
    std::function<bool()> cancelled;
    // 0 to 1 over the run; may stay empty.
    std::function<void(double fraction)> progress;
};

// What the pass did, for the log and the benchmarks.
struct RewriteStats {
    int streamsRecompressed = 0;
    int jpegsOptimised = 0;
    int duplicatesMerged = 0;
    std::int64_t inputBytes = 0;
    std::int64_t outputBytes = 0;
};

// Writes the rewrite of the PDF readable at `inFd` (read with pread only, from offset 0; the
// descriptor's position is not used) into `outFd`, an open, writable, empty file that the
// caller keeps or drops; the caller also keeps the smaller of input and output. On any answer
// but Done the output holds nothing of worth and `error` says why, with qpdf's words where it
// gave some.
RewriteCode LosslessRewrite(int inFd, int outFd, const RewriteHooks& hooks, std::string& error,
                            RewriteStats* stats = nullptr);

// The same in a worker (see RemoteRewrite.cpp): a damaged PDF that crashes or exhausts qpdf
// costs the rewrite, never the program.
RewriteCode LosslessRewriteInWorker(int inFd, int outFd, const RewriteHooks& hooks, std::string& error);

} // namespace pictavo
