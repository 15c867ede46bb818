#pragma once
// The page count that decides whether a PDF is listed and that the list shows.
#include <string>

namespace pictavo {

// poppler's count when poppler can open the file (about 1 ms, and the count the renderer
// can render); Ghostscript's (GetPdfPageCount) only when it cannot. 0: refuse the file with
// "PDF解析异常" (kReasonPdfParse). Counts above the file's size in bytes, and anything that
// is not a regular file, give 0 too. kPagesPasswordProtected: poppler found the file
// encrypted with a password (refused with kReasonPdfPassword).
int CountPdfPages(const std::string& path);

} // namespace pictavo
