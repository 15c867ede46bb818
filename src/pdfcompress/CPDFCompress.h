#pragma once
// Rewrites a PDF with Ghostscript's pdfwrite device, page by page so that a cancel stops the
// run after the page in progress, and reports the outcome through callbacks.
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
    std::string outputFile;
    int totalPages = 0; // from Ghostscript's "Processing pages 1 through N."; 0 until seen
    ProgressFn onProgress;
    ResultFn onError;
    ResultFn onFinished; // may stay empty

    // Compresses `source` into `output`, which must be absent or empty (a name reserved by
    // MakeUniqueFile); any other file there is left alone and the run fails with
    // kTextOutputPathError. Success means Ghostscript opened the source and wrote all of its
    // pages. On failure or cancel the output is deleted. `preset` 1 to 4 as in
    // CompressParams; `resolution` in dots per inch.
    void Compress(const std::string& source, const std::string& output, int preset, int resolution,
                  bool downsample);

    // The pdfwrite argument vector without the source, which the run reads page by page.
    // Compress passes the output as /proc/self/fd/N (see CGsFile).
    static std::vector<std::string> BuildArguments(const std::string& output, int preset, int resolution,
                                                   bool downsample);

protected:
    // Ghostscript's progress lines, collected into whole lines first.
    int OnStdout(std::string_view text) override;
    int OnStderr(std::string_view text) override;

private:
    void OnLine(std::string_view line);
    int RunPages(const std::vector<std::string>& arguments, const CGsFile& source);
    bool WroteAllPages() const;
    void OnCompressFailed(int code, const std::string& message, const std::string& detail);
    void OnCompressFinished(int code, const std::string& message, const std::string& detail);

    std::string partialLine_;
};

} // namespace pictavo
