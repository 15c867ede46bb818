#pragma once
// Rewrites a PDF with Ghostscript's pdfwrite device into a nameless file and reports the
// outcome through callbacks. The run is a child process: cancel stops it at any moment, also
// inside a page, and a run that starts no new page within the bound fails.
#include "framework/AtomicOutput.h"
#include "framework/Mission.h"
#include "pdfcompress/CGhostScriptOperation.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pictavo {

// Texts and codes of the outcome (stored untranslated; the mission decides what is shown).
inline constexpr const char* kTextInputError = "输入文件错误";
inline constexpr const char* kTextGsFailed = "业务失败";
inline constexpr const char* kTextGsMissing = "找不到 Ghostscript（/usr/bin/gs）";
inline constexpr const char* kTextGsSucceeded = "业务成功";
inline constexpr const char* kTextOutputPathError = "输出路径错误";
inline constexpr int kCodeInputError = -1;
inline constexpr int kCodeCancelled = -1;
inline constexpr int kCodeOutputPathError = -22;

class CPDFCompress : public CGhostScriptOperation {
public:
    using ProgressFn = std::function<void(double percent, int page, int total)>;
    using ResultFn = std::function<void(int code, const std::string& message, const std::string& detail)>;

    std::string inputFile;
    std::string outputFile; // where the run writes: the nameless file's /proc path
    int totalPages = 0;     // from Ghostscript's "Processing pages 1 through N."; 0 until seen
    GsBounds bounds;        // no-progress time and the child's limits
    ProgressFn onProgress;
    ResultFn onError;
    ResultFn onFinished; // may stay empty

    // Compresses `source` into `output`, an open nameless file that the caller commits under
    // its name once it accepts the result. Success means Ghostscript opened the source and
    // wrote all of its pages. On failure or cancel the output is discarded. `preset` 1 to 4
    // as in CompressParams; `resolution` in dots per inch.
    void Compress(const std::string& source, CAtomicOutput& output, int preset, int resolution, bool downsample);
    // The same for a source the caller has opened (`sourceName` is reported as the detail), so
    // that what comes after reads the same file.
    void Compress(const CGsFile& source, const std::string& sourceName, CAtomicOutput& output, int preset,
                  int resolution, bool downsample);

    // The pdfwrite argument vector, program name first and the source last. Compress names
    // both files by the descriptors the child inherits and adds -dSAFER and -dBATCH.
    static std::vector<std::string> BuildArguments(const std::string& source, const std::string& output, int preset,
                                                   int resolution, bool downsample);

protected:
    // Ghostscript's progress lines, collected into whole lines first.
    int OnStdout(std::string_view text) override;
    int OnStderr(std::string_view text) override;

private:
    void OnLine(std::string_view line);
    int Run(const CGsFile& source, CAtomicOutput& output, int preset, int resolution, bool downsample);
    bool WroteAllPages() const;
    std::string FailureText() const;
    void OnCompressFailed(int code, const std::string& message, const std::string& detail);
    void OnCompressFinished(int code, const std::string& message, const std::string& detail);

    std::string partialLine_;
    std::int64_t sourceBytes_ = 0;
    CAtomicOutput* output_ = nullptr;
};

} // namespace pictavo
