#include "pdfcompress/PopplerPageCount.h"

#include "framework/FileList.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <goo/gfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace pictavo {

namespace {

// poppler complains about damaged files on stderr; keep that for debugging only.
void OnPopplerMessage(ErrorCategory, Goffset, const char* message)
{
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "poppler: %s\n", message);
}

} // namespace

std::optional<int> PopplerPageCountOf(int fd)
{
    static const auto* const params = new GlobalParamsIniter(OnPopplerMessage);
    (void)params;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return std::nullopt;
    try {
        // Read through the descriptor as poppler needs it, never whole.
        std::unique_ptr<GooFile> file = GooFile::open(own);
        if (!file) {
            ::close(own);
            return std::nullopt;
        }
        auto* stream = new FileStream(file.get(), 0, false, file->size(), Object(objNull));
        PDFDoc doc(stream, std::optional<GooString>(GooString()), std::optional<GooString>(GooString()));
        // A document that failed for its password is told apart: the list says so.
        if (!doc.isOk())
            return doc.getErrorCode() == errEncrypted ? std::optional<int>(kPagesPasswordProtected) : std::nullopt;
        return doc.getNumPages();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace pictavo
