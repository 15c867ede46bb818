#pragma once
// Turns one PDF into image files: every selected page as its own picture, or the pages
// stacked into long pictures. Runs on a module worker; Cancel may come from any thread.
#include <atomic>
#include <cstdint>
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
    std::int64_t memoryBudget = 0;  // bytes of pixels held at once; 0: kPixelBudget
    int renderThreads = 0;          // pages drawn at once; 0: one per core
};

// Error codes and texts reported through the error callback (stored untranslated).
inline constexpr int kConvertErrorGeneral = -1;
inline constexpr int kConvertErrorSave = -3;
inline constexpr const char* kConvertTextParseFailed = "解析PDF失败";
inline constexpr const char* kConvertTextRenderFailed = "渲染PDF页面失败";
inline constexpr const char* kConvertTextLoadPageFailed = "加载PDF页面失败";
inline constexpr const char* kConvertTextSaveFailed = "保存图片失败";
inline constexpr const char* kConvertTextUserStopped = "用户停止";

// Pixels one file holds at once (drawing surfaces and rows waiting for the encoder), at any
// page size and resolution: pages too big for it are drawn in slices. Half of the process's
// 1 GiB, leaving room for poppler's own buffers (transparency groups) and the libraries.
inline constexpr std::int64_t kPixelBudget = std::int64_t{512} << 20;

class CPDF2ImageConverter {
public:
    using ProgressCallback = std::function<void(double percent)>;
    using ErrorCallback = std::function<void(int code, const std::string& message, const std::string& detail)>;

    void SetProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
    void SetErrorCallback(ErrorCallback callback) { error_ = std::move(callback); }

    // Every file written, in page order. Pictures are written under no name and named only
    // when complete; on failure or cancel every picture named so far is deleted, the list is
    // empty and the error callback has been called. Pages are drawn on every core.
    std::vector<std::string> ConvertFile(const CPDF2ImageConvertParam& params);

    // Stops a running ConvertFile, inside a page too.
    void Cancel() { cancel_ = true; }
    bool IsCancelled() const { return cancel_.load(); }

private:
    friend class ConvertRun;
    std::atomic<bool> cancel_{false};
    ProgressCallback progress_;
    ErrorCallback error_;
};

} // namespace pictavo
