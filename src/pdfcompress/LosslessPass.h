#pragma once
// What becomes the output after Ghostscript: its result rewritten without loss (QpdfRewrite),
// and the rule that a result is never larger than its source. When Ghostscript did not make the
// file smaller, the source is rewritten too, and the smallest of the rewrites and the source
// itself wins. A rewrite that fails or is not smaller is dropped: Ghostscript's result, checked
// page by page already, stays, so the pass can only make a file smaller, never fail it.
#include "framework/AtomicOutput.h"
#include "pdfcompress/QpdfRewrite.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pictavo {

class CGsFile;

// Which candidate became the output.
enum class KeptResult { Ghostscript, GhostscriptRewrite, SourceRewrite, SourceCopy };

class CLosslessPass {
public:
    // Rewrites go into nameless files in `folder`, the output's folder. `hooks` reports 0 to 1
    // over the whole pass and stops it.
    CLosslessPass(std::string folder, RewriteHooks hooks);

    enum class End { Kept, Cancelled, CopyFailed };
    // `output` holds Ghostscript's complete result; on Kept it holds the result to commit.
    // CopyFailed: the source could not be copied over a result that is not smaller (or it is
    // empty). On anything but Kept the caller discards `output`.
    End Run(CAtomicOutput& output, const CGsFile& source);

    KeptResult Kept() const { return kept_; }
    // The last rewrite that did not end in Done, and why; empty when none failed.
    const std::string& LastFailure() const { return lastFailure_; }

private:
    struct Candidate {
        CAtomicOutput file;
        RewriteCode code = RewriteCode::Unreadable;
        std::string error;
    };
    Candidate Rewrite(int inFd, const std::function<void(double)>& progress) const;
    void Keep(CAtomicOutput& best, Candidate& candidate, KeptResult what);

    const std::string folder_;
    const RewriteHooks hooks_;
    KeptResult kept_ = KeptResult::Ghostscript;
    bool cancelled_ = false;
    std::string lastFailure_;
};

} // namespace pictavo
