#include "pdfcompress/CGhostScriptOperation.h"

#include "framework/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace pictavo {

namespace {

// Output kept per stream; a damaged file can make Ghostscript warn without end.
constexpr std::size_t kMaxKeptText = 1 << 20;
// How often a run looks at the cancel flag and the time bound while the child is quiet.
constexpr int kTickMs = 50;

// PostScript's Level 1 errors in the order of their codes: -1, -2, ...
constexpr std::array<std::string_view, 25> kErrorNames{
    "unknownerror",     "dictfull",      "dictstackoverflow", "dictstackunderflow", "execstackoverflow",
    "interrupt",        "invalidaccess", "invalidexit",       "invalidfileaccess",  "invalidfont",
    "invalidrestore",   "ioerror",       "limitcheck",        "nocurrentpoint",     "rangecheck",
    "stackoverflow",    "stackunderflow", "syntaxerror",      "timeout",            "typecheck",
    "undefined",        "undefinedfilename", "undefinedresult", "unmatchedmark",    "VMerror"};

constexpr std::string_view kErrorMark = "Error: /";

void Keep(std::string& store, std::string_view text)
{
    store.append(text);
    if (store.size() > kMaxKeptText)
        store.erase(0, store.size() - kMaxKeptText / 2);
}

} // namespace

int GsErrorCodeIn(std::string_view output)
{
    const std::size_t at = output.rfind(kErrorMark);
    if (at == std::string_view::npos)
        return 0;
    std::string_view name = output.substr(at + kErrorMark.size());
    name = name.substr(0, name.find_first_of(" \n\r"));
    for (std::size_t i = 0; i < kErrorNames.size(); ++i)
        if (kErrorNames[i] == name)
            return -static_cast<int>(i) - 1;
    return -1; // a named error beyond Level 1: unknownerror
}

std::string PsHexString(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '<';
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xf];
    }
    out += '>';
    return out;
}

std::string GsOutputFileArg(const std::string& path)
{
    std::string arg = "-sOutputFile=";
    for (char c : path) {
        if (c == '%')
            arg += '%';
        arg += c;
    }
    return arg;
}

bool PlausiblePageCount(std::int64_t pages, std::int64_t fileBytes)
{
    return pages > 0 && pages <= fileBytes;
}

CGsFile::CGsFile(const std::string& path)
{
    // Regular files only, never blocking on a FIFO: the engine's one way to open a source.
    const int fd = OpenSourceFile(path);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
}

CGsFile::~CGsFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int CGhostScriptOperation::RunGhostscript(const std::vector<std::string>& arguments, const std::vector<int>& files,
                                          const GsBounds& bounds)
{
    stdoutText.clear();
    stderrText.clear();
    abortCode_ = 0;
    programMissing_ = false;
    if (IsCancelled())
        return kGsInterrupted;
    CGsProcess child;
    if (!child.Start(arguments, files, bounds.limits)) {
        programMissing_ = ::access(kGsProgram, X_OK) != 0;
        return kGsFatal;
    }
    return Supervise(child, bounds);
}

// Reads the child's output until it ends, killing it at once on cancel, on an abort from the
// output callbacks, or when it has made no progress within the bound.
int CGhostScriptOperation::Supervise(CGsProcess& child, const GsBounds& bounds)
{
    NoteProgress();
    std::vector<CGsProcess::Chunk> chunks;
    bool streaming = true;
    for (;;) {
        int code = 0;
        if (IsCancelled())
            code = kGsInterrupted;
        else if (abortCode_ != 0)
            code = abortCode_;
        else if (std::chrono::steady_clock::now() - lastProgress_ > bounds.noProgress)
            code = kGsTimedOut;
        if (code != 0) {
            child.Kill();
            return code;
        }
        int status = 0;
        if (!streaming && child.TryReap(status))
            return ExitCode(status);
        // Once its output has ended the child is exiting: look for its end more often.
        streaming = child.Pump(streaming ? kTickMs : 1, chunks);
        for (const CGsProcess::Chunk& chunk : chunks)
            chunk.isStderr ? OnStderr(chunk.text) : OnStdout(chunk.text);
    }
}

int CGhostScriptOperation::ExitCode(int status) const
{
    if (abortCode_ != 0)
        return abortCode_;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return kGsFatal; // killed (CPU limit, a signal) or never started
    int code = GsErrorCodeIn(stdoutText);
    if (code == 0)
        code = GsErrorCodeIn(stderrText);
    return code != 0 ? code : kGsFatal;
}

std::string CGhostScriptOperation::ErrorLine() const
{
    for (const std::string* text : {&stdoutText, &stderrText}) {
        const std::size_t at = text->rfind(kErrorMark);
        if (at != std::string::npos)
            return text->substr(at, std::min<std::size_t>(text->find_first_of("\r\n", at), at + 200) - at);
    }
    return {};
}

int CGhostScriptOperation::OnStdout(std::string_view text)
{
    Keep(stdoutText, text);
    return static_cast<int>(text.size());
}

int CGhostScriptOperation::OnStderr(std::string_view text)
{
    Keep(stderrText, text);
    return static_cast<int>(text.size());
}

} // namespace pictavo
