#include "pdfcompress/LosslessPass.h"

#include "pdfcompress/CGhostScriptOperation.h"

#include <fcntl.h>
#include <unistd.h>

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
    const int steps = gsSmaller ? 1 : 2;
    Consider(output, output.Fd(), KeptResult::GhostscriptRewrite, 0, steps);
    if (!cancelled_ && !gsSmaller)
        Consider(output, source.Fd(), KeptResult::SourceRewrite, 1, steps);
    if (cancelled_)
        return End::Cancelled;
    if (output.Size() < sourceSize)
        return End::Kept;
    kept_ = KeptResult::SourceCopy;
    return CopyInto(source.Fd(), output.Fd()) ? End::Kept : End::CopyFailed;
}

// Rewrites `inFd` into a new nameless file beside the output, which replaces `best` when it
// is smaller.
void CLosslessPass::Consider(CAtomicOutput& best, int inFd, KeptResult what, int step, int steps)
{
    CAtomicOutput candidate;
    if (!candidate.Open(folder_)) {
        lastFailure_ = "no room for a rewrite beside the output";
        return;
    }
    RewriteHooks hooks;
    hooks.cancelled = hooks_.cancelled;
    if (hooks_.progress)
        hooks.progress = [&](double f) { hooks_.progress((step + f) / steps); };
    std::string error;
    const RewriteCode code = LosslessRewriteInWorker(inFd, candidate.Fd(), hooks, error);
    if (code == RewriteCode::Cancelled) {
        cancelled_ = true;
        return;
    }
    if (code != RewriteCode::Done) {
        lastFailure_ = error;
        return;
    }
    if (candidate.Size() < best.Size()) {
        best = std::move(candidate);
        kept_ = what;
    }
}

} // namespace pictavo
