#include "pdfcompress/LosslessPass.h"

#include "pdfcompress/CGhostScriptOperation.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pictavo {

namespace {

// Copies the rest of `in`, from offset `from`, to `out` at offset `to`.
bool BufferCopy(int in, int out, off_t from, off_t to)
{
    std::vector<char> buffer(1 << 18);
    for (;;) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), from);
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(got - done), to);
            if (put <= 0)
                return false;
            done += put;
            to += put;
        }
        from += got;
    }
}

// Replaces the content of the open file `out` by the bytes of the open file `in`: in the kernel
// where the file systems allow it, else through a buffer. Offsets are explicit: the source's
// descriptor position is shared with the Ghostscript child that read it.
bool CopyInto(int in, int out)
{
    if (::ftruncate(out, 0) != 0)
        return false;
    off_t from = 0, to = 0;
    ssize_t got = 0;
    while ((got = ::copy_file_range(in, &from, out, &to, std::size_t{1} << 30, 0)) > 0) {
    }
    return got == 0 || BufferCopy(in, out, from, to);
}

} // namespace

CLosslessPass::CLosslessPass(std::string folder, RewriteHooks hooks)
    : folder_(std::move(folder)), hooks_(std::move(hooks))
{
}

CLosslessPass::End CLosslessPass::Run(CAtomicOutput& output, const CGsFile& source)
{
    kept_ = KeptResult::Ghostscript;
    cancelled_ = false;
    lastFailure_.clear();
    const std::int64_t sourceSize = source.Size();
    if (sourceSize == 0)
        return End::CopyFailed;
    const bool gsSmaller = output.Size() < sourceSize;
    // The source's rewrite, when it is needed, runs beside Ghostscript's on another core; only
    // this thread reports progress.
    std::atomic<double> sourceDone{0.0};
    Candidate fromSource;
    std::thread beside;
    if (!gsSmaller) {
        auto rewriteSource = [&] { fromSource = Rewrite(source.Fd(), [&](double f) { sourceDone = f; }); };
        try {
            beside = std::thread(rewriteSource);
        } catch (const std::system_error&) {
            rewriteSource(); // no thread to be had: one after the other
        }
    }
    Candidate fromGs = Rewrite(output.Fd(), [&](double f) {
        if (hooks_.progress)
            hooks_.progress(gsSmaller ? f : (f + sourceDone) / 2);
    });
    if (beside.joinable())
        beside.join();
    Keep(output, fromGs, KeptResult::GhostscriptRewrite);
    if (!gsSmaller)
        Keep(output, fromSource, KeptResult::SourceRewrite);
    if (cancelled_)
        return End::Cancelled;
    if (output.Size() < sourceSize)
        return End::Kept;
    kept_ = KeptResult::SourceCopy;
    return CopyInto(source.Fd(), output.Fd()) ? End::Kept : End::CopyFailed;
}

// Rewrites `inFd` into a new nameless file beside the output.
CLosslessPass::Candidate CLosslessPass::Rewrite(int inFd, const std::function<void(double)>& progress) const
{
    Candidate c;
    if (!c.file.Open(folder_)) {
        c.code = RewriteCode::WriteFailed;
        c.error = "no room for a rewrite beside the output";
        return c;
    }
    RewriteHooks hooks;
    hooks.cancelled = hooks_.cancelled;
    hooks.progress = progress;
    c.code = LosslessRewriteInWorker(inFd, c.file.Fd(), hooks, c.error);
    return c;
}

// A finished rewrite replaces `best` when it is smaller.
void CLosslessPass::Keep(CAtomicOutput& best, Candidate& candidate, KeptResult what)
{
    if (candidate.code == RewriteCode::Cancelled) {
        cancelled_ = true;
        return;
    }
    if (candidate.code != RewriteCode::Done) {
        lastFailure_ = candidate.error;
        return;
    }
    if (candidate.file.Size() < best.Size()) {
        const mode_t mode = best.Mode();  // the bits the output must get, not the candidate's
        best = std::move(candidate.file);
        best.SetMode(mode);
        kept_ = what;
    }
}

} // namespace pictavo
