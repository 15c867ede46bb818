/*
 * Maps a request's type to its job handler through a fixed table, and sets up the Poppler data
 * folder and ImageMagick with the worker's folders before the sandbox narrows what can be read.
 */
#include "worker/WorkerJobs.h"

#include "image/ImgConvert.h"
#include "image/MagickAdapter.h"
#include "image/RemoteImage.h"
#include "pdf2image/PdfDocument.h"
#include "pdf2image/RemoteConvert.h"
#include "pdfcompress/PopplerPageCount.h"
#include "pdfcompress/RemoteRewrite.h"

#include <cstring>

namespace pictavo {
namespace {

struct JobRow {
    const char* type;
    WorkerJobHandler handler;
};

constexpr JobRow kJobs[] = {
    {"pdfpages", &RunPdfPagesJob},
    {"pdf2image", &RunPdf2ImageJob},
    {"imginfo", &RunImageInfoJob},
    {"imgconvert", &RunImageConvertJob},
    {"pdfrewrite", &RunPdfRewriteJob},
};

} // namespace

WorkerJobHandler FindWorkerJob(const std::string& type)
{
    // Exact, case-sensitive comparison; the first matching row wins.
    for (const JobRow& row : kJobs)
        if (type == row.type)
            return row.handler;
    return nullptr;
}

void PrepareWorkerEngines(const std::string& programFolder, const std::string& privateFolder, bool picturePolicy)
{
    SetPopplerDataDir(ChoosePopplerDataDir(std::string(), programFolder));
    magick::SetSecurityPolicy(picturePolicy);
    // Called after the policy is chosen, with the worker's own path and the private folder.
    OnInitMagick(programFolder + "/pictavo-worker", privateFolder, 0);
}

} // namespace pictavo
