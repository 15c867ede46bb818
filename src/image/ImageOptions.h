#pragma once
// The image module's output options, the rules of the panel's value boxes, and how options
// become one conversion's arguments.
#include "image/FormatCatalog.h"
#include "image/ImgTasks.h"

#include <cstdint>
#include <string>

namespace pictavo {

// Compression modes.
inline constexpr int kModeFast = 0;
inline constexpr int kModeRatio = 1;
inline constexpr int kModePixel = 2;
inline constexpr int kModeSize = 3;

// Limits of the panel's boxes.
inline constexpr int kRatioMin = 1;
inline constexpr int kRatioMax = 100;
inline constexpr int kPixelMin = 1;
inline constexpr int kPixelMax = 49999;
inline constexpr int kSizeMaxMegabytes = 4095;

struct CiImageOptions {
    int mode = kModeFast;
    CiFormatInfo format{kFormatIdNone, kKeepFormatName, kKeepFormatName, 1, 1};
    std::string formatName = kKeepFormatName;  // handed to conversions
    std::string formatExt = kKeepFormatName;   // saved as "format"
    int formatIdCopy = kFormatIdNone;
    int outputType = 0;                        // 0: beside each source; else into dir
    std::string dir;                           // ends in '/'
    int fastQuality = 0;                       // 0 normal, 1 strongest, 2 best quality
    int ratioQuality = 30;                     // ratio mode: encoder quality of lossy formats
    double ratioSize = 1.0;                    // scale of ratio mode
    int pixelWidth = 100;
    int pixelHeight = 100;
    std::int64_t fileSize = 204800;            // target of size mode, bytes
};

// The user's desktop folder (XDG), else the home folder; without a trailing '/'.
std::string DefaultImageOutputFolder();
// The defaults, with dir set to the default output folder + '/'.
CiImageOptions DefaultImageOptions();

// Applies an output format name: "bmp", "png", "jpg"/"jpeg" take their catalogue rows,
// "keepfmt" keeps the source format; any other name clears the flags and the id only.
void SetOutputFormat(CiImageOptions& options, const std::string& name);

// The conversion arguments for one picture under `options`.
CiConvertArgs MakeConvertArgs(const CiImageOptions& options, bool productSubfolder);
// The same with the product subfolder taken from the global settings ("doneCreatDir").
CiConvertArgs MakeConvertArgs(const CiImageOptions& options);

// The ratio boxes: typed text as an integer clamped to 1..100.
int ClampRatioText(const std::string& text);
// The pixel boxes: typed text as an integer clamped to 1..49999.
int ClampPixelText(const std::string& text);
// The size box: the number typed in KB (unit 0) or MB (unit 1) as bytes. A value above
// 4095 MB becomes 4095 and `rewritten` receives the text to show ("%.0f"); else it is cleared.
std::int64_t SizeTextToBytes(const std::string& text, int unit, std::string& rewritten);
// Step buttons of a box with range [0, max]: up stops at max, down at 0.
bool StepUpEnabled(int value, int max);
bool StepDownEnabled(int value);

} // namespace pictavo
