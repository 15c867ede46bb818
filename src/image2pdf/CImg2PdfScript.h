#pragma once
// Turns pictures into one PDF: prepares them (resized to a common width, recompressed) with the
// imaging engine where asked, lists them in a file and runs the script img2pdf.py on that list
// in a child process, following its progress lines. Nothing temporary survives a run.
//
// One runner belongs to one mission and runs on its worker thread; Cancel may come from any
// thread.
#include "framework/Mission.h"
#include "image2pdf/ChildProcess.h"
#include "image2pdf/Img2PdfLocations.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pictavo {

class CImgConvertTask;

// Failure messages, passed to onError untranslated; the code is -1 unless stated.
inline constexpr const char* kTextPrepareFailed = "处理图片失败";
inline constexpr const char* kTextTempFolderFailed = "创建临时目录失败";
inline constexpr const char* kTextListFileFailed = "创建文件列表失败";
inline constexpr const char* kTextListWriteFailed = "写入文件列表失败";
inline constexpr const char* kTextStartFailed = "创建转换进程失败";
inline constexpr const char* kTextReadFailed = "读取输出异常";
inline constexpr const char* kTextScriptFailed = "转换进程错误"; // code: the script's exit code
inline constexpr int kImg2PdfErrorCode = -1;

// The script's operation name.
inline constexpr const char* kImg2PdfOperation = "CImages2Pdf";

// Progress steps of one picture.
inline constexpr double kProgressAnalysed = 10;
inline constexpr double kProgressPrepared = 30;
inline constexpr double kProgressListed = 40;
inline constexpr double kProgressWritten = 100;

struct Img2PdfRequest {
    std::vector<std::string> pictures; // sources, in page order
    std::string outputFolder;          // folder of the PDF
    std::string outputFile;            // the PDF, already reserved by the caller
    int outputFd = -1;                 // or, when not -1: the caller's file for the PDF, which
                                       // the script writes through "/dev/fd/3"
    int compress = 0;                  // 1: pictures re-encoded at quality 50
    int uniformWidth = 0;              // 1: every picture scaled to the widest one's width
    int optionFlag = 1;                // the imaging engine's option-off flag
};

// One picture as the script gets it.
struct PreparedPicture {
    std::string path;       // what the list file names
    bool temporary = false; // our copy in the temporary folder (deleted after the run)
};

class CImg2PdfScript {
public:
    using ProgressFn = std::function<void(double percent, int index, const std::string& path)>;
    using ErrorFn = std::function<void(int code, const std::string& message, const std::string& detail)>;

    explicit CImg2PdfScript(Img2PdfLocations locations = ProcessImg2PdfLocations());
    ~CImg2PdfScript();
    CImg2PdfScript(const CImg2PdfScript&) = delete;
    CImg2PdfScript& operator=(const CImg2PdfScript&) = delete;

    // Called on the running thread. Progress per picture rises through 10 (analysed, with
    // uniform width), 30 (prepared), 40 (listed) and 100 (written by the script).
    ProgressFn onProgress;
    // Every failure, and (-1, "用户退出") after a cancel. The detail is the script's last
    // output line, when there is one.
    ErrorFn onError;

    // The whole job; true when the script wrote the PDF. A cancel that came before Run is kept.
    bool Run(const Img2PdfRequest& request);
    // Stops the job: a running conversion, the list writing or the script.
    void Cancel();
    bool Cancelled() const { return cancelFlag_.load(); }

    // This process's own folder in the data folder's "temp" (both mode 0700): list files and
    // prepared pictures.
    static std::string TemporaryFolder();
    // The child's command line; `outputFile` is a path or "/dev/fd/3". With `uniformWidthOf`
    // (a picture's number from 1), every page is as wide as that picture's page.
    std::vector<std::string> CommandLine(const std::string& listFile, const std::string& outputFile,
                                         int uniformWidthOf = 0) const;
    // The catalogue format a picture is prepared in, by its extension (any case): bmp 6,
    // png 62, tif 80, tiff 81, gif 25, anything else 32 (JPG).
    static int PreparedFormatId(const std::string& extension);

private:
    struct Job {
        std::vector<PreparedPicture> pictures;
        std::string listFile;
        int uniformWidthOf = 0; // with uniform width: the widest picture (from 1), whose page
                                // width every page takes
    };

    bool RunSteps(const Img2PdfRequest& request, const std::string& tempFolder, Job& job);
    // Fills job.pictures in order; on failure or cancel nothing of it is kept.
    bool PreparePictures(const Img2PdfRequest& request, const std::string& tempFolder, Job& job);
    struct PictureSize {
        int width = 0;
        int height = 0;
    };
    // Analyses every picture in order (progress 10 each).
    bool AnalyseSizes(const Img2PdfRequest& request, std::vector<PictureSize>& sizes);
    // The first of the widest pictures (from 1), or 0 when there are no sizes.
    static int WidestPicture(const std::vector<PictureSize>& sizes);
    bool PrepareOne(const Img2PdfRequest& request, std::size_t index, PictureSize size, int targetWidth,
                    const std::string& tempFolder, PreparedPicture& out);
    bool Convert(const std::string& source, const std::string& target, int formatId, int width, int height,
                 int quality, int optionFlag);
    bool PassSource(const std::string& source, const std::string& tempFolder, PreparedPicture& out);
    bool WriteList(const std::string& tempFolder, Job& job);
    bool RunChild(const Img2PdfRequest& request, const Job& job);
    bool CheckOutput(const Img2PdfRequest& request);
    static void Cleanup(Job& job);

    void Progress(double percent, int index, const std::string& path) const;
    void Error(int code, const std::string& message, const std::string& detail = {}) const;

    Img2PdfLocations locations_;
    std::atomic<bool> cancelFlag_{false};
    std::mutex taskMutex_;
    CImgConvertTask* task_ = nullptr; // the conversion running now, under taskMutex_
};

} // namespace pictavo
