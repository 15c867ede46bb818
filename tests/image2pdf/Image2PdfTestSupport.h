#pragma once
// Pictures drawn by the tests, the outside tools that inspect PDFs, stand-in scripts, and a
// listener that records the manager's notices.
#include "framework/Mission.h"
#include "image2pdf/Img2PdfLocations.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace pictavo::test {

// The real script of the program.
std::string RealScriptDir();

enum class PictureKind { Jpeg, Png, PngAlpha, Bmp, Gif, Tiff };
struct PictureSpec {
    PictureKind kind;
    int width;
    int height;
};
const char* FileExtension(PictureKind kind);

// Draws a picture with noise (so that encoders have work) at 72 dpi where the format keeps a
// resolution. JPEG, PNG and BMP come from QImage; GIF and TIFF from /usr/bin/convert.
void DrawPicture(const std::filesystem::path& path, PictureKind kind, int width, int height, int jpegQuality = 95);
// The first `keep` bytes of the file stay; the rest is cut off.
void CutFile(const std::filesystem::path& path, std::size_t keep);

// Runs a tool (argv[0] a full path) and returns its standard output and error; `exitCode`
// gets its status.
std::string RunTool(const std::vector<std::string>& argv, int& exitCode);

struct PdfFacts {
    bool checked = false; // qpdf --check found nothing
    int pages = 0;
    std::vector<std::pair<double, double>> pageSizes; // points
    std::vector<std::pair<int, int>> imageSizes;      // pixels, from pdfimages -list
    std::vector<std::string> imageEncodings;          // "jpeg", "image" (Flate), ...
};
PdfFacts InspectPdf(const std::filesystem::path& pdf);

// Writes `body` as img2pdf.py into `dir` (created) and returns locations that run it.
Img2PdfLocations StandInScript(const std::filesystem::path& dir, const std::string& body);

// Files left in the data folder's temporary folder.
std::vector<std::string> TempLeftovers(const std::filesystem::path& dataDir);

// Records the manager's notices (wait for the batch with the manager's WaitIdle).
class RecordingListener : public IMissionListener {
public:
    void OnMissionDone(CFileItemBase& item) override;
    void OnBatchEnd() override;
    std::vector<CFileItemBase*> Done();
    int BatchEnds();

private:
    std::mutex mutex_;
    std::vector<CFileItemBase*> done_;
    int batchEnds_ = 0;
};

} // namespace pictavo::test
