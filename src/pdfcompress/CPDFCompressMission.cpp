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

// Replaces the content of the open file `out` by the bytes of `source`: in the kernel where
// the file systems allow it, else through a buffer.
bool CopyInto(const std::string& source, int out)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = ::ftruncate(out, 0) == 0;
    off_t from = 0, to = 0;
    ssize_t got = 0;
    while (ok && (got = ::copy_file_range(in, &from, out, &to, std::size_t{1} << 30, 0)) > 0) {
    }
    ok = ok && (got == 0 || BufferCopy(in, out, from, to));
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
    // The result is written without a name and gets one only when it is complete.
    CAtomicOutput output;
    if (!output.Open(folder)) {
        FailWith(kCodeOutputPathError, kTextOutputPathError);
        return kCodeOutputPathError;
    }
    output.SetMode(OutputModeFor({item_.sourcePath}));  // never more open than the source
    const CompressParams params = ParamsForStrength(choice_.model, choice_.level, choice_.ratio);
    compressor_.bounds = choice_.bounds;
    compressor_.Compress(item_.sourcePath, output, params.preset, params.resolution, params.downsample);
    std::string named;
    if (!IsCancelled() && item_.errorCode.load() == 0 && item_.ErrorText().empty())
        named = Name(output);
    if (FinishRun() == RunEnd::Succeeded)
        item_.SetCompressedSizeText(FormatFileSize(FileSizeOf(named)));
    else if (!named.empty())
        RemoveFile(named); // cancelled while the name was given
    return 0;
}

// Applies the never-larger rule to the finished result and gives it a free name; sets the
// item's outputPath, or its error when that fails. Returns the name, or empty.
std::string CPDFCompressMission::Name(CAtomicOutput& output)
{
    if (!KeepSmallest(output)) {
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

// A result that is not smaller than its source is replaced by a copy of the source.
bool CPDFCompressMission::KeepSmallest(CAtomicOutput& output)
{
    const std::uint64_t sourceSize = FileSizeOf(item_.sourcePath);
    if (sourceSize == 0 || static_cast<std::uint64_t>(output.Size()) < sourceSize)
        return sourceSize != 0;
    return CopyInto(item_.sourcePath, output.Fd());
}

} // namespace pictavo
