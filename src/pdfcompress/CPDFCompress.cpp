#include "pdfcompress/CPDFCompress.h"

#include "pdfcompress/PopplerPageCount.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace pictavo {

namespace {

// Longest progress line looked at; longer ones are warnings and only cut.
constexpr std::size_t kMaxLine = 4096;

const char* PresetName(int preset)
{
    switch (preset) {
    case 1: return "/screen";
    case 2: return "/ebook";
    case 3: return "/printer";
    case 4: return "/prepress";
    default: return "/default";
    }
}

const char* Flag(bool on)
{
    return on ? "true" : "false";
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The decimal number at the start of `text`; -1 when there is none or it is out of range.
int LeadingNumber(std::string_view text)
{
    int value = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && ptr != text.data()) ? value : -1;
}

// Reserves a free output name; `created` tells whether the file is new.
bool ReserveOutput(const std::string& path, bool& created)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd >= 0)
        ::close(fd);
    return created || errno == EEXIST;
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

std::vector<std::string> CPDFCompress::BuildArguments(const std::string& output, int preset, int resolution,
                                                      bool downsample)
{
    return {"ghostscript",
            "-sDEVICE=pdfwrite",
            "-dCompatibilityLevel=1.7",
            std::string("-dPDFSETTINGS=") + PresetName(preset),
            "-dCompressMode=3",
            "-dColorImageResolution=" + std::to_string(resolution),
            "-dNOPAUSE",
            "-dPreserveAnnots=false",
            "-dCompressPages=true",
            "-dCompressFonts=true",
            std::string("-dDownsampleColorImages=") + Flag(downsample),
            std::string("-dDownsampleGrayImages=") + Flag(downsample),
            std::string("-dDownsampleMonoImages=") + Flag(downsample),
            GsOutputFileArg(output)};
}

void CPDFCompress::Compress(const std::string& source, const std::string& output, int preset, int resolution,
                            bool downsample)
{
    inputFile = source;
    outputFile = output;
    totalPages = 0;
    partialLine_.clear();
    CGsFile in(source, CGsFile::Mode::Read);
    if (!in.IsOpen()) {
        OnCompressFailed(kCodeInputError, kTextInputError, source);
        return;
    }
    // Only a free name or an empty reservation is written; a link or a file with content
    // is left as it is.
    bool created = false;
    const bool reserved = ReserveOutput(output, created);
    CGsFile out(output, CGsFile::Mode::WriteEmpty);
    if (!reserved || !out.IsOpen()) {
        if (created)
            RemoveFile(output);
        OnCompressFailed(kCodeOutputPathError, kTextOutputPathError, output);
        return;
    }
    int result = RunPages(BuildArguments(out.GsPath(), preset, resolution, downsample), in);
    if (IsCancelled()) {
        OnCompressFinished(kCodeCancelled, kTextUserQuit, {});
    } else if (result != 0) {
        OnCompressFailed(result, kTextGsFailed, {});
    } else if (!WroteAllPages()) {
        OnCompressFailed(kGsPdfUnreadable, kTextGsFailed, {});
    } else {
        if (onProgress)
            onProgress(100.0, totalPages, totalPages);
        OnCompressFinished(0, kTextGsSucceeded, {});
    }
}

// The steps of Ghostscript's own `runpdf`, with the pages one at a time: the cancel flag is
// looked at between pages (the poll callback is never called by Debian's build).
int CPDFCompress::RunPages(const std::vector<std::string>& arguments, const CGsFile& source)
{
    int code = Begin(arguments, {source.GsPath()});
    if (code == 0 && !IsCancelled())
        code = RunCode("/PictavoSource " + PsHexString(source.GsPath()) +
                       " (r) file def PictavoSource runpdfbegin process_trailer_attrs runpdfpagerange pop pop");
    if (code == 0 && !IsCancelled() && !PlausiblePageCount(totalPages, source.Size()))
        code = kGsPdfUnreadable; // nothing opened, or a page count nothing may loop over
    for (std::int64_t page = 1; code == 0 && page <= totalPages && !IsCancelled(); ++page) {
        const std::string n = std::to_string(page);
        code = RunCode(n + " " + n + " dopdfpages");
    }
    if (code == 0 && !IsCancelled())
        code = RunCode("runpdfend PictavoSource closefile");
    return End(code);
}

// Ghostscript ends with success on a PDF it could not open (a blank page) or whose pages it
// had to leave out; only a complete output counts.
bool CPDFCompress::WroteAllPages() const
{
    std::optional<int> written = PopplerPageCount(outputFile);
    return totalPages > 0 && written && *written == totalPages;
}

int CPDFCompress::OnStdout(std::string_view text)
{
    const int taken = static_cast<int>(text.size());
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view piece = text.substr(0, nl);
        if (partialLine_.size() < kMaxLine)
            partialLine_.append(piece.substr(0, kMaxLine - partialLine_.size()));
        if (nl == std::string_view::npos)
            break;
        OnLine(partialLine_);
        partialLine_.clear();
        text.remove_prefix(nl + 1);
    }
    return taken;
}

int CPDFCompress::OnStderr(std::string_view text)
{
    return static_cast<int>(text.size());
}

void CPDFCompress::OnLine(std::string_view line)
{
    if (StartsWithNoCase(line, "processing pages ")) {
        std::size_t at = line.find(" through ");
        if (at != std::string_view::npos)
            totalPages = std::max(0, LeadingNumber(line.substr(at + 9)));
        return;
    }
    if (!StartsWithNoCase(line, "page "))
        return;
    int page = LeadingNumber(line.substr(5));
    // Without a total the percentage means nothing.
    if (page < 1 || totalPages <= 0 || page > totalPages || !onProgress)
        return;
    float percent = static_cast<float>(page) / static_cast<float>(totalPages) * 100.0f;
    onProgress(static_cast<double>(percent), page, totalPages);
}

void CPDFCompress::OnCompressFailed(int code, const std::string& message, const std::string& detail)
{
    if (onError)
        onError(code, message, detail.empty() ? inputFile : detail);
    if (message == kTextGsFailed)
        RemoveFile(outputFile);
}

void CPDFCompress::OnCompressFinished(int code, const std::string& message, const std::string& detail)
{
    if (message == kTextUserQuit)
        RemoveFile(outputFile);
    if (onFinished)
        onFinished(code, message, detail.empty() ? inputFile : detail);
}

} // namespace pictavo
