#include "pdfcompress/PdfPageCount.h"

#include "framework/FileList.h"
#include "pdfcompress/CGhostScriptOperation.h"
#include "pdfcompress/PopplerPageCount.h"

#include <filesystem>

namespace pictavo {

int CountPdfPages(const std::string& path)
{
    // Regular files only: opening a FIFO would block the loading worker.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return 0;
    auto bytes = std::filesystem::file_size(path, ec);
    if (ec)
        return 0;
    bool gaveUp = false;
    std::optional<int> pages = PopplerPageCount(path, &gaveUp);
    // A file the worker gave up on (it crashed, stalled or was stopped) is not tried again.
    if (!pages)
        return gaveUp ? 0 : GetPdfPageCount(path);
    if (*pages == kPagesPasswordProtected)
        return kPagesPasswordProtected;
    return PlausiblePageCount(*pages, static_cast<std::int64_t>(bytes)) ? *pages : 0;
}

} // namespace pictavo
