#include "pdfcompress/CGhostScriptOperation.h"

#include <charconv>

namespace pictavo {

namespace {

// Memory cap of a counting instance in KiB. Counting needs little; a page tree that lists
// the same branch again and again would otherwise make Ghostscript expand it into an
// array of billions of pages.
constexpr const char* kCountMemoryCap = "-K524288";
// A count takes 30-50 ms; one that makes no headway for this long never ends (Ghostscript
// loops for ever on some damaged files).
const GsBounds kCountBounds{std::chrono::seconds(15), {std::uint64_t{1} << 30, 60}};

// The integer on the last complete line of `text`; 0 when there is none.
int LastLineNumber(const std::string& text)
{
    std::size_t end = text.rfind('\n');
    if (end == std::string::npos)
        return 0;
    std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    begin = (begin == std::string::npos || begin >= end) ? 0 : begin + 1;
    std::string_view line(text.data() + begin, end - begin);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc() || ptr != line.data() + line.size() || value < 0)
        return 0;
    return value;
}

} // namespace

int GetPdfPageCount(const std::string& path)
{
    CGsFile file(path);
    if (!file.IsOpen())
        return 0;
    const std::string source = CGhostScriptOperation::FilePath(0);
    const std::string code = PsHexString(source) + " (r) file runpdfbegin pdfpagecount = quit";
    CGhostScriptOperation op;
    int result = op.RunGhostscript({"pictavo", "-dQUIET", "-dSAFER", "--permit-file-read=" + source, "-dNODISPLAY",
                                    kCountMemoryCap, "-c", code},
                                   {file.Fd()}, kCountBounds);
    if (result != 0)
        return 0;
    int pages = LastLineNumber(op.StdoutText());
    return PlausiblePageCount(pages, file.Size()) ? pages : 0;
}

} // namespace pictavo
