#pragma once
// The PDF-to-image settings, kept in module-pdf2image/config.ini of the data folder, section
// "PDF2IMAGE". Integers outside their range load as the default.
#include "ui/settings/CFileIni.h"
#include "ui/settings/SettingRange.h"

#include <array>
#include <filesystem>
#include <string>

namespace pictavo {

class CPDF2ImageOutParam : public CFileIni {
public:
    static constexpr const char* kSection = "PDF2IMAGE";
    static constexpr SettingRange kOutputType{"outputType", 0, 0, 1};
    static constexpr SettingRange kPicFmt{"picfmt", 0, 0, 2};
    static constexpr SettingRange kOutputDpi{"outputdpi", 192, 48, 2147483647};
    static constexpr SettingRange kIsLongPic{"islongpic", 0, 0, 1};
    static constexpr SettingRange kLongPicDirection{"longpicdirection", 2, 1, 2};
    static constexpr std::array<SettingRange, 5> kRanges{kOutputType, kPicFmt, kOutputDpi, kIsLongPic,
                                                         kLongPicDirection};

    // The module's file in the data folder (created with its folder when missing), loaded.
    CPDF2ImageOutParam();
    // A holder of another file (tests), loaded.
    explicit CPDF2ImageOutParam(const std::filesystem::path& iniPath);

    // module-pdf2image/config.ini in the data folder.
    static std::filesystem::path DefaultPath();

    // Reads the six keys (current values as defaults), then range-checks the integers.
    void Load();
    // Writes all six keys; false when a write failed.
    bool Save();

    std::string outputDir;       // "outputdir": the custom output folder
    int outputType = 0;          // 0 beside each source, 1 the custom folder
    int picFmt = 0;              // 0 JPG, 1 PNG, 2 BMP
    int outputDpi = 192;         // dots per inch
    int isLongPic = 0;           // 1: stitch each file's pages into long pictures
    int longPicDirection = 2;    // 1 left to right, 2 top to bottom
};

// The extension of a picture format value: "jpg", "png", "bmp"; a value that validated
// settings cannot hold gives "jpg" (the default format).
const char* PictureExtension(int picFmt);

// The resolutions of the quality choices, in order: 48, 96, 192, 288, 384.
inline constexpr std::array<int, 5> kQualityDpis{48, 96, 192, 288, 384};

} // namespace pictavo
