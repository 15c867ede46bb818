#pragma once
// PDF to pictures in a worker: the program's side sends the file and its settings and relays
// the worker's progress and errors to the converter's callbacks; the worker's side converts.
#include "framework/WorkerJob.h"
#include "pdf2image/CPDF2ImageConverter.h"

#include <atomic>

namespace pictavo {

std::vector<std::string> ConvertInWorker(const CPDF2ImageConvertParam& params, const std::atomic<bool>& cancel,
                                         const CPDF2ImageConverter::ProgressCallback& progress,
                                         const CPDF2ImageConverter::ErrorCallback& error);

// Worker jobs: "pdf2image" (one file's conversion) and "pdfpages" (a page count).
WireMessage RunPdf2ImageJob(IWorkerJobContext& context);

} // namespace pictavo
