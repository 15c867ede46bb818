#pragma once
// Turns one PDF into image files: every selected page as its own picture, or the pages
// stacked into long pictures. Runs on a module worker; Cancel may come from any thread.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace pictavo {

// What one conversion is asked to do.
struct CPDF2ImageConvertParam {
    std::string sourcePath;
    std::string extension = "jpg";  // "jpg", "png" or "bmp": the encoder and the file extension
    std::string outputDir;          // folder for the pictures
    std::string baseName;           // stem of long pictures (the PDF's title)
    int dpi = 192;                  // both axes; also stored in every picture
    bool longPicture = false;
    bool horizontal = false;        // long pictures run left to right instead of top to bottom
    int pagesPerPicture = 0;        // pages per long picture; 0: as many as the format holds
    std::string pageRange = "1-";   // page-range grammar
};

// Error codes and texts reported through the error callback (stored untranslated).
inline constexpr int kConvertErrorGeneral = -1;
inline constexpr int kConvertErrorSave = -3;
inline constexpr const char* kConvertTextParseFailed = "解析PDF失败";
inline constexpr const char* kConvertTextRenderFailed = "渲染PDF页面失败";
inline constexpr const char* kConvertTextLoadPageFailed = "加载PDF页面失败";
inline constexpr const char* kConvertTextSaveFailed = "保存图片失败";
inline constexpr const char* kConvertTextUserStopped = "用户停止";

// Long pictures put together in memory (left to right) stay below this size; the pictures of
// a top-to-bottom run are written as their pages are rendered and need no such bound.
inline constexpr std::int64_t kMaxCanvasBytes = std::int64_t{1} << 30;

class CPDF2ImageConverter {
public:
    using ProgressCallback = std::function<void(double percent)>;
    using ErrorCallback = std::function<void(int code, const std::string& message, const std::string& detail)>;

    void SetProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
    void SetErrorCallback(ErrorCallback callback) { error_ = std::move(callback); }

    // Every file written, in the order written. On failure or cancel every file written or
    // reserved is deleted, the list is empty and the error callback has been called.
    std::vector<std::string> ConvertFile(const CPDF2ImageConvertParam& params);

    // Stops a running ConvertFile between pages (and between rows while encoding).
    void Cancel() { cancel_ = true; }
    bool IsCancelled() const { return cancel_.load(); }

private:
    friend class ConvertRun;
    std::atomic<bool> cancel_{false};
    ProgressCallback progress_;
    ErrorCallback error_;
};

} // namespace pictavo
