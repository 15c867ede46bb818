#include "pdfcompress/PopplerPageCount.h"

#include "framework/FileList.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace pictavo {

namespace {

// poppler complains about damaged files on stderr; keep that for debugging only.
void OnPopplerMessage(const std::string& message, void*)
{
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "poppler: %s\n", message.c_str());
}

} // namespace

std::optional<int> PopplerPageCount(const std::string& path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(OnPopplerMessage, nullptr); });
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        return std::nullopt;
    // poppler keeps a document that failed for its password, locked.
    if (doc->is_locked())
        return kPagesPasswordProtected;
    return doc->pages();
}

} // namespace pictavo
