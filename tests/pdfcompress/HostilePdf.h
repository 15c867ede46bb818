#pragma once
// PDFs that lie about themselves or take long, for the page-count and compression tests.
#include <string>

namespace pictavo::test {

// `pdf` with its cross-reference table written again for the objects as they now lie, so
// that an edited file is not merely damaged.
std::string rebuildXref(const std::string& pdf);
// makePdf(3) whose page tree claims `count` pages.
std::string pdfClaimingPages(const std::string& count);
// A page tree whose every node lists the same child twice: 2^(depth+1) pages from depth + 4
// objects, each node's /Count telling the truth.
std::string repeatedBranchPdf(int depth);
// makePdf(3) whose trailer names the catalog by number instead of by reference: poppler
// refuses it, Ghostscript reads it.
std::string pdfWithBareRoot();
// One page that strokes `segments` (a multiple of 1000) short lines, each on its own, in a
// Flate-compressed content stream. Ghostscript takes about 3 s of CPU a million.
std::string slowPagePdf(int segments);

} // namespace pictavo::test
