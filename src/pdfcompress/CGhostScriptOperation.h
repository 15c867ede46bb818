#pragma once
// The Ghostscript adapter: runs Debian's Ghostscript program as a supervised child process
// (CGsProcess) and turns how it ended into Ghostscript's error codes. Several runs may go on
// at once in different threads; each run is bounded: cancel kills it at once, a run without
// progress for a set time is killed, and the child's memory and CPU time are limited.
#include "pdfcompress/GsProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Ghostscript's codes (gserrors.h) that a run reports without Ghostscript naming them.
inline constexpr int kGsQuit = -101;        // a normal end, not an error
inline constexpr int kGsFatal = -100;       // the program failed, was killed or could not start
inline constexpr int kGsInterrupted = -6;   // the run was cancelled
inline constexpr int kGsTimedOut = -19;     // no progress for longer than the bound
// Ghostscript's ioerror, used when a run ended "successfully" without reading the PDF
// (Ghostscript then writes a blank page instead of failing).
inline constexpr int kGsPdfUnreadable = -12;

inline bool GsSucceeded(int code) { return code == 0 || code == kGsQuit; }

// The code of the PostScript error that `output` names last ("Error: /ioerror in ..."); 0 when
// it names none.
int GsErrorCodeIn(std::string_view output);

// A PostScript string literal holding exactly `bytes` (hexadecimal form), so that no byte of
// outside input can end the string or run as code.
std::string PsHexString(std::string_view bytes);
// "-sOutputFile=" naming exactly `path`: Ghostscript reads '%' as a page-number format.
std::string GsOutputFileArg(const std::string& path);

// A page count is believed only when it is positive and not above the file's size in bytes;
// anything else is a damaged or hostile file, and nothing may loop or allocate by it.
bool PlausiblePageCount(std::int64_t pages, std::int64_t fileBytes);

// A source file a run reads. It is opened here and handed to the child as an inherited
// descriptor that Ghostscript opens as /dev/fd/K, so the user's path never enters PostScript,
// the arguments or the -dSAFER permission lists: no quoting, no '%' formats, no '*' wildcards,
// no bytes that are not UTF-8 (Ghostscript drops those and would read another name), and no
// file swapped in between the check and the run.
class CGsFile {
public:
    // Opens `path` when it is a regular file (never blocking on a FIFO).
    explicit CGsFile(const std::string& path);
    ~CGsFile();
    CGsFile(const CGsFile&) = delete;
    CGsFile& operator=(const CGsFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    std::int64_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// How long and how large one run may get.
struct GsBounds {
    // The run is killed when it has shown no progress for this long (see NoteProgress).
    std::chrono::milliseconds noProgress{std::chrono::seconds(60)};
    GsLimits limits;
};

class CGhostScriptOperation {
public:
    CGhostScriptOperation() = default;
    virtual ~CGhostScriptOperation() = default;
    CGhostScriptOperation(const CGhostScriptOperation&) = delete;
    CGhostScriptOperation& operator=(const CGhostScriptOperation&) = delete;

    // The name under which a run finds files[index] of RunGhostscript.
    static std::string FilePath(std::size_t index) { return CGsProcess::ChildPath(index); }

    // Runs Ghostscript with `arguments` (UTF-8; the first is taken as the program name), with
    // `files` as FilePath(0), FilePath(1), ... Returns 0 on success; kGsInterrupted when
    // cancelled, kGsTimedOut when it made no progress within the bound, the code set by Abort,
    // the code of the error Ghostscript named, or kGsFatal.
    int RunGhostscript(const std::vector<std::string>& arguments, const std::vector<int>& files = {},
                       const GsBounds& bounds = {});

    // Asks the run to stop; any thread. The flag stays set until ClearCancel, so a cancel
    // that arrives before the run starts is not lost.
    void Cancel() { cancelFlag.store(true); }
    bool IsCancelled() const { return cancelFlag.load(); }
    void ClearCancel() { cancelFlag.store(false); }

    // The last part (up to 1 MiB) of what the run wrote to standard output / error.
    const std::string& StdoutText() const { return stdoutText; }
    const std::string& StderrText() const { return stderrText; }
    // The last error Ghostscript named in its output ("Error: /undefined in foo"); empty when
    // it named none.
    std::string ErrorLine() const;
    // True when the last run could not start because there is no Ghostscript program.
    bool ProgramMissing() const { return programMissing_; }

protected:
    // One chunk of output; chunks do not follow line ends. Base: keep the text. Returns the
    // number of bytes taken.
    virtual int OnStdout(std::string_view text);
    virtual int OnStderr(std::string_view text);

    // From the output callbacks: the run moved on (a new page); restarts the no-progress time.
    void NoteProgress() { lastProgress_ = std::chrono::steady_clock::now(); }
    // From the output callbacks: kill the run, which then answers `code`.
    void Abort(int code) { abortCode_ = code; }

    std::atomic<bool> cancelFlag{false};
    std::string stdoutText;
    std::string stderrText;

private:
    int Supervise(CGsProcess& child, const GsBounds& bounds);
    int ExitCode(int status) const;

    std::chrono::steady_clock::time_point lastProgress_;
    int abortCode_ = 0;
    bool programMissing_ = false;
};

// Number of pages Ghostscript finds in the PDF at `path`; 0 when unknown (missing, damaged,
// password, implausible, or the count took too long). Runs under -dSAFER with only that file
// readable.
int GetPdfPageCount(const std::string& path);

} // namespace pictavo
