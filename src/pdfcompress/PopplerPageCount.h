#pragma once
// Page counts read by poppler: the program asks a worker, the worker reads the file.
#include "framework/WorkerJob.h"

#include <optional>
#include <string>

namespace pictavo {

// The page count poppler reads from the PDF at `path`, in a worker; none when poppler cannot
// open it (missing, damaged beyond repair) or the worker gave up on it, kPagesPasswordProtected
// when it needs a password. An opened document may answer 0. `gaveUp`, when given, tells whether the worker ended the count (a
// crash, a limit, no progress, a cancel) rather than poppler refusing the file.
std::optional<int> PopplerPageCount(const std::string& path, bool* gaveUp = nullptr);

// The same read here, through `fd` (the poppler adapter).
std::optional<int> PopplerPageCountOf(int fd);

// Worker job "pdfpages".
WireMessage RunPdfPagesJob(IWorkerJobContext& context);

} // namespace pictavo
