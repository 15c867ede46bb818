/*
 * Holds the services that every picture of one conversion shares. These are opening an encoder on
 * an unnamed output, feeding it rows in chunks with cancel checks, naming finished pictures,
 * deleting them, and recording the first failure and forward-only progress. Name, Fail and
 * Progress lock lock_, because render-team threads call them at the same time.
 */
#include "pdf2image/ConvertRun.h"

#include "framework/SourceFile.h"

#include <algorithm>

namespace pictavo {

namespace {

// Rows per encoder call; Stopping is checked between chunks, so a cancel takes effect within 64
// rows.
constexpr int kRowChunk = 64;

} // namespace

bool ConvertRun::OpenPicture(CAtomicOutput& out, std::unique_ptr<CImageEncoder>& encoder, int width, int height)
{
    encoder = FindEncoder(mime_);
    // The file and encoder are opened only after an encoder for mime_ is found. Any failing step
    // records the same save failure.
    if (!encoder || !out.Open(p_.outputDir) || !encoder->Open(out.Fd(), width, height, p_.dpi))
        return Fail(kConvertErrorSave, kConvertTextSaveFailed);
    out.SetMode(mode_);
    return true;
}

// Rows in chunks, stopping early on cancel.
bool ConvertRun::WriteRows(CImageEncoder& encoder, const CRasterBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); y += kRowChunk) {
        if (Stopping())
            return false;
        if (!encoder.WriteRows(bitmap.Row(y), std::min(kRowChunk, bitmap.Height() - y), bitmap.Stride()))
            return false;
    }
    return true;
}

bool ConvertRun::Name(CAtomicOutput& out, const std::string& stem)
{
    std::string path = out.Commit(stem, p_.extension);
    // An empty path from Commit means the picture could not be named.
    if (path.empty())
        return Fail(kConvertErrorSave, kConvertTextSaveFailed);
    std::lock_guard lock(lock_);
    outputs_.push_back(std::move(path));
    return true;
}

void ConvertRun::DeleteOutputs()
{
    for (const std::string& path : outputs_)
        RemoveOutputFile(path);
    outputs_.clear();
}

std::int64_t ConvertRun::Budget() const
{
    // A zero or negative memoryBudget falls back to kPixelBudget.
    return p_.memoryBudget > 0 ? p_.memoryBudget : kPixelBudget;
}

bool ConvertRun::Fail(int code, const char* message)
{
    std::lock_guard lock(lock_);
    // Only the first failure's code and message are kept. failed_ is atomic, so Stopping reads it
    // without the lock.
    if (!failed_) {
        failCode_ = code;
        failMessage_ = message;
        failed_ = true;
    }
    return false;
}

bool ConvertRun::FailUnlessStopping(int code, const char* message)
{
    return Stopping() ? false : Fail(code, message);
}

void ConvertRun::Report(int code, const char* message)
{
    if (owner_.error_)
        owner_.error_(code, message, p_.sourcePath);
}

void ConvertRun::Progress(double pagesDone)
{
    std::lock_guard lock(lock_);
    // Example: 2.5 of 10 pages gives 25. A value at or below the last one shown is dropped, so the
    // reported progress never goes back.
    double percent = pagesDone * 100.0 / static_cast<double>(total_);
    if (percent <= shown_ || !owner_.progress_ || Stopping())
        return;
    shown_ = percent;
    owner_.progress_(percent);
}

} // namespace pictavo
