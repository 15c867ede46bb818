#include "pdfcompress/CPDFCompressMission.h"

#include "framework/MissionController.h"
#include "framework/Naming.h"
#include "framework/WorkerClient.h"
#include "pdfcompress/CompressStrength.h"
#include "pdfcompress/LosslessPass.h"

#include <filesystem>

namespace pictavo {

namespace {

// Code of a failed copy of the source over a larger result (Ghostscript's ioerror).
constexpr std::int32_t kCodeCopyFailed = -12;
// Share of the progress bar for Ghostscript; the lossless pass has the rest.
constexpr double kGsShare = 0.9;

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

CPDFCompressMission::CPDFCompressMission(CPDFCompressFileItem& item, PDFCompressChoice choice)
    : CMissionBase(item), item_(item), choice_(std::move(choice))
{
    compressor_.onProgress = [this](double percent, int, int) { OnPageProgress(percent * kGsShare); };
    compressor_.onError = [this](int code, const std::string& message, const std::string&) {
        OnError(code, message);
    };
}

std::string CPDFCompressMission::OutputFolder(const std::string& source, const PDFCompressChoice& choice)
{
    return MissionOutputFolder(source, choice.outputType, choice.outputdir, choice.doneCreatDir);
}

int CPDFCompressMission::Run()
{
    item_.SetOutputPath({});
    item_.progress.store(0.0);
    const std::string folder = OutputFolder(item_.sourcePath, choice_);
    if (folder.empty() || !CreateFolderTree(folder)) {
        FailWith(kCodeOutputPathError, kTextOutputPathError);
        return kCodeOutputPathError;
    }
    if (!BeginRun()) {
        FinishRun();
        return 0;
    }
    // The result is written without a name and gets one only when it is complete.
    CAtomicOutput output;
    if (!output.Open(folder)) {
        FailWith(kCodeOutputPathError, kTextOutputPathError);
        return kCodeOutputPathError;
    }
    const CompressParams params = ParamsForStrength(choice_.model, choice_.level, choice_.ratio);
    compressor_.bounds = choice_.bounds;
    // Opened once: Ghostscript, the lossless pass and the copy all read this file.
    const CGsFile source(item_.sourcePath);
    // Another file put under the name since it was listed (a link to a private file) is not read.
    if (source.IsOpen() && !item_.IsListedFile(source.Fd())) {
        FailWith(kCodeInputError, kTextInputError);
        return kCodeInputError;
    }
    output.SetMode(OutputModeFor(source.Fd()));  // never more open than the source
    // The lossless pass runs in this thread's worker: it starts while Ghostscript works.
    PrepareThreadWorker();
    compressor_.Compress(source, item_.sourcePath, output, params.preset, params.resolution, params.downsample);
    std::string named;
    if (!IsCancelled() && item_.errorCode.load() == 0 && item_.ErrorText().empty())
        named = Name(output, source, folder);
    if (FinishRun() == RunEnd::Succeeded)
        item_.SetCompressedSizeText(FormatFileSize(FileSizeOf(named)));
    else if (!named.empty())
        RemoveFile(named); // cancelled while the name was given
    return 0;
}

// Makes the finished result smaller without loss, applies the never-larger rule and gives the
// result a free name; sets the item's outputPath, or its error when that fails. Returns the
// name, or empty (also when cancelled).
std::string CPDFCompressMission::Name(CAtomicOutput& output, const CGsFile& source, const std::string& folder)
{
    RewriteHooks hooks;
    hooks.cancelled = [this] { return IsCancelled(); };
    hooks.progress = [this](double f) { OnPageProgress(100.0 * (kGsShare + (1.0 - kGsShare) * f)); };
    CLosslessPass pass(folder, std::move(hooks));
    const CLosslessPass::End end = pass.Run(output, source);
    if (end == CLosslessPass::End::Cancelled)
        return {};
    if (end == CLosslessPass::End::CopyFailed) {
        OnError(kCodeCopyFailed, kTextGsFailed);
        return {};
    }
    std::string named = output.Commit(item_.title, item_.extension);
    if (named.empty()) {
        OnError(kCodeOutputPathError, kTextOutputPathError);
        return {};
    }
    item_.SetOutputPath(named);
    return named;
}

} // namespace pictavo
