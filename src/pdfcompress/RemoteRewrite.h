#pragma once
// Worker job "pdfrewrite": the lossless rewrite of the PDF handed over as the first descriptor
// into the second.
#include "framework/WorkerJob.h"

namespace pictavo {

WireMessage RunPdfRewriteJob(IWorkerJobContext& context);

} // namespace pictavo
