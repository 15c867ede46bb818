#pragma once
// The page count that decides whether a PDF is listed and that the list shows.
#include <string>

namespace pictavo {

// Refusal text for a PDF whose pages cannot be counted.
inline constexpr const char* kTextPdfParseError = "PDF解析异常";

// poppler's count when poppler can open the file (about 1 ms, and the count the renderer
// can render); Ghostscript's (GetPdfPageCount) only when it cannot. 0 or less: refuse the
// file with kTextPdfParseError. Counts above the file's size in bytes are refused too.
int CountPdfPages(const std::string& path);

} // namespace pictavo
