#include "pdfcompress/CPDFCompressMission.h"

#include "framework/MissionController.h"
#include "framework/Naming.h"
#include "pdfcompress/CompressStrength.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace pictavo {

namespace {

// Code of a failed copy of the source over a larger result (Ghostscript's ioerror).
constexpr std::int32_t kCodeCopyFailed = -12;

// Writes the bytes of `source` into our own `output`, which is never followed as a link.
bool CopyInto(const std::string& source, const std::string& output)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = ::open(output.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 18);
    while (ok) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            break;
        ok = got > 0;
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            ok = put > 0;
            done += put;
        }
    }
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    return ok;
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

CPDFCompressMission::CPDFCompressMission(CPDFCompressFileItem& item, PDFCompressChoice choice)
    : CMissionBase(item), item_(item), choice_(std::move(choice))
{
    compressor_.onProgress = [this](double percent, int, int) { OnPageProgress(percent); };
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
    const std::string output = MakeUniqueFile(folder, item_.title, item_.extension);
    if (output.empty()) {
        FailWith(kCodeOutputPathError, kTextOutputPathError);
        return kCodeOutputPathError;
    }
    item_.SetOutputPath(output);
    const CompressParams params = ParamsForStrength(choice_.model, choice_.level, choice_.ratio);
    compressor_.Compress(item_.sourcePath, output, params.preset, params.resolution, params.downsample);
    if (!IsCancelled() && item_.errorCode.load() == 0 && item_.ErrorText().empty() && !KeepSmallest(output))
        OnError(kCodeCopyFailed, kTextGsFailed);
    if (FinishRun() == RunEnd::Succeeded)
        item_.SetCompressedSizeText(FormatFileSize(FileSizeOf(output)));
    else
        RemoveFile(output);
    return 0;
}

// A result that is not smaller than its source is replaced by a copy of the source.
bool CPDFCompressMission::KeepSmallest(const std::string& output)
{
    const std::uint64_t sourceSize = FileSizeOf(item_.sourcePath);
    if (sourceSize == 0 || FileSizeOf(output) < sourceSize)
        return sourceSize != 0;
    return CopyInto(item_.sourcePath, output);
}

} // namespace pictavo
