#include "pdfcompress/CPDFCompress.h"

#include "pdfcompress/PopplerPageCount.h"

#include <algorithm>
#include <cctype>
#include <charconv>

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

} // namespace

std::vector<std::string> CPDFCompress::BuildArguments(const std::string& source, const std::string& output,
                                                      int preset, int resolution, bool downsample)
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
            GsOutputFileArg(output),
            source};
}

void CPDFCompress::Compress(const std::string& source, CAtomicOutput& output, int preset, int resolution,
                            bool downsample)
{
    CGsFile in(source);
    Compress(in, source, output, preset, resolution, downsample);
}

void CPDFCompress::Compress(const CGsFile& in, const std::string& source, CAtomicOutput& output, int preset,
                            int resolution, bool downsample)
{
    inputFile = source;
    outputFile = output.IsOpen() ? output.ProcPath() : std::string();
    output_ = &output;
    totalPages = 0;
    partialLine_.clear();
    if (!in.IsOpen()) {
        OnCompressFailed(kCodeInputError, kTextInputError, source);
        return;
    }
    if (!output.IsOpen() || output.Size() != 0) {
        OnCompressFailed(kCodeOutputPathError, kTextOutputPathError, {});
        return;
    }
    int result = Run(in, output, preset, resolution, downsample);
    if (IsCancelled()) {
        OnCompressFinished(kCodeCancelled, kTextUserQuit, {});
    } else if (result != 0) {
        OnCompressFailed(result, FailureText(), {});
    } else if (!WroteAllPages()) {
        OnCompressFailed(kGsPdfUnreadable, FailureText(), {});
    } else {
        if (onProgress)
            onProgress(100.0, totalPages, totalPages);
        OnCompressFinished(0, kTextGsSucceeded, {});
    }
}

// The source is the child's descriptor 3, the output its descriptor 4; -dSAFER lets it read
// only the source beside its own resources and write only the output and its temporary folder.
int CPDFCompress::Run(const CGsFile& source, CAtomicOutput& output, int preset, int resolution, bool downsample)
{
    const std::string in = FilePath(0);
    std::vector<std::string> arguments = BuildArguments(in, FilePath(1), preset, resolution, downsample);
    arguments.insert(arguments.begin() + 1, {"-dSAFER", "-dBATCH", "--permit-file-read=" + in});
    sourceBytes_ = source.Size();
    return RunGhostscript(arguments, {source.Fd(), output.Fd()}, bounds);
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
    CGhostScriptOperation::OnStdout(text);  // kept for the error Ghostscript names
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
    return CGhostScriptOperation::OnStderr(text);
}

void CPDFCompress::OnLine(std::string_view line)
{
    if (StartsWithNoCase(line, "processing pages ")) {
        std::size_t at = line.find(" through ");
        if (at != std::string_view::npos)
            totalPages = std::max(0, LeadingNumber(line.substr(at + 9)));
        // A page count nothing may loop over: a tree listing one branch again and again.
        if (!PlausiblePageCount(totalPages, sourceBytes_))
            Abort(kGsPdfUnreadable);
        NoteProgress();
        return;
    }
    if (!StartsWithNoCase(line, "page "))
        return;
    int page = LeadingNumber(line.substr(5));
    NoteProgress();
    // Without a total the percentage means nothing.
    if (page < 1 || totalPages <= 0 || page > totalPages || !onProgress)
        return;
    float percent = static_cast<float>(page) / static_cast<float>(totalPages) * 100.0f;
    onProgress(static_cast<double>(percent), page, totalPages);
}

// The reason of a failed run: Ghostscript missing, or the failure with the error Ghostscript
// named, if any.
std::string CPDFCompress::FailureText() const
{
    if (ProgramMissing())
        return kTextGsMissing;
    const std::string line = ErrorLine();
    return line.empty() ? std::string(kTextGsFailed) : std::string(kTextGsFailed) + "：Ghostscript: " + line;
}

void CPDFCompress::OnCompressFailed(int code, const std::string& message, const std::string& detail)
{
    if (onError)
        onError(code, message, detail.empty() ? inputFile : detail);
    if (output_)
        output_->Discard();
}

void CPDFCompress::OnCompressFinished(int code, const std::string& message, const std::string& detail)
{
    if (message == kTextUserQuit && output_)
        output_->Discard();
    if (onFinished)
        onFinished(code, message, detail.empty() ? inputFile : detail);
}

} // namespace pictavo
