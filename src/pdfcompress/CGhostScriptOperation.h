#pragma once
// The Ghostscript adapter: the only code that talks to libgs. One instance is created and
// deleted per run, on the calling thread; several runs may go on at once in different
// threads. Ghostscript's codes pass through unchanged; the helpers below say which of them
// mean success.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Ghostscript's `quit` code: a normal end, not an error.
inline constexpr int kGsQuit = -101;
// Ghostscript's ioerror code, used when a run ended "successfully" without reading the PDF
// (Ghostscript then writes a blank page instead of failing).
inline constexpr int kGsPdfUnreadable = -12;

inline bool GsSucceeded(int code) { return code == 0 || code == kGsQuit; }

// A PostScript string literal holding exactly `bytes` (hexadecimal form), so that no byte of
// outside input can end the string or run as code.
std::string PsHexString(std::string_view bytes);
// "-sOutputFile=" naming exactly `path`: Ghostscript reads '%' as a page-number format.
std::string GsOutputFileArg(const std::string& path);

// A page count is believed only when it is positive and not above the file's size in bytes;
// anything else is a damaged or hostile file, and nothing may loop or allocate by it.
bool PlausiblePageCount(std::int64_t pages, std::int64_t fileBytes);

// A file a run reads or writes. It is opened here and Ghostscript reopens it through
// /proc/self/fd/N, so the user's path never enters PostScript, the arguments or the -dSAFER
// permission lists: no quoting, no '%' formats, no '*' wildcards, no bytes that are not
// UTF-8 (Ghostscript drops those and would write to another name), and no file swapped in
// between the check and the run.
class CGsFile {
public:
    enum class Mode {
        Read,       // a regular file
        WriteEmpty, // an empty regular file (a reservation), never a link
    };
    CGsFile(const std::string& path, Mode mode);
    ~CGsFile();
    CGsFile(const CGsFile&) = delete;
    CGsFile& operator=(const CGsFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The name Ghostscript opens; permit it and nothing else.
    const std::string& GsPath() const { return gsPath_; }
    std::int64_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::string gsPath_;
    std::int64_t size_ = 0;
};

class CGhostScriptOperation {
public:
    CGhostScriptOperation() = default;
    virtual ~CGhostScriptOperation();
    CGhostScriptOperation(const CGhostScriptOperation&) = delete;
    CGhostScriptOperation& operator=(const CGhostScriptOperation&) = delete;

    // Runs one instance with `arguments` (UTF-8; the first is taken as the program name).
    // `readable` lists the only files the run may read beyond Ghostscript's own resources
    // and the temporary folder. Returns 0 on success, else Ghostscript's code.
    int RunGhostscript(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& readable = {});

    // Asks the run to stop; any thread. The flag stays set until ClearCancel, so a cancel
    // that arrives before the run starts is not lost.
    void Cancel() { cancelFlag.store(true); }
    bool IsCancelled() const { return cancelFlag.load(); }
    void ClearCancel() { cancelFlag.store(false); }

    // The last part (up to 1 MiB) of what the run wrote to standard output / error.
    const std::string& StdoutText() const { return stdoutText; }
    const std::string& StderrText() const { return stderrText; }

protected:
    // One chunk of output; chunks do not follow line ends. Base: keep the text. Returns the
    // number of bytes taken.
    virtual int OnStdout(std::string_view text);
    virtual int OnStderr(std::string_view text);

    // A run in steps: Begin creates and initialises an instance (answering init's code),
    // RunCode runs PostScript in it, End exits and deletes it. End takes the code of the
    // last step and answers the run's result; call it once after every Begin.
    int Begin(const std::vector<std::string>& arguments, const std::vector<std::string>& readable);
    int RunCode(const std::string& code);
    int End(int lastCode);

    std::atomic<bool> cancelFlag{false};
    std::string stdoutText;
    std::string stderrText;

private:
    static int StdinFn(void* handle, char* buf, int len);
    static int StdoutFn(void* handle, const char* str, int len);
    static int StderrFn(void* handle, const char* str, int len);
    static int PollFn(void* handle);

    void* instance_ = nullptr;
};

// Number of pages Ghostscript finds in the PDF at `path`; 0 when unknown (missing, damaged,
// password, implausible). Runs under -dSAFER with only that file readable.
int GetPdfPageCount(const std::string& path);

} // namespace pictavo
