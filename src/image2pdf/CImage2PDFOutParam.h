#pragma once
// The image-to-PDF settings, kept in module-image2pdf/config.ini of the data folder, section
// "IMAGE2PDF". Integers outside their range load as the default.
#include "ui/settings/CFileIni.h"
#include "ui/settings/SettingRange.h"

#include <array>
#include <filesystem>
#include <string>

namespace pictavo {

class CImage2PDFOutParam : public CFileIni {
public:
    static constexpr const char* kSection = "IMAGE2PDF";
    static constexpr SettingRange kOutputType{"outputType", 0, 0, 1};
    static constexpr SettingRange kIsCompressImage{"iscompressimage", 0, 0, 1};
    static constexpr SettingRange kIsUniformWidth{"isuniformwidth", 0, 0, 1};
    static constexpr SettingRange kIsOutputSinglePdf{"isoutputsinglepdf", 0, 0, 1};
    static constexpr std::array<SettingRange, 4> kRanges{kOutputType, kIsCompressImage, kIsUniformWidth,
                                                         kIsOutputSinglePdf};

    // The module's file in the data folder (created with its folder when missing), loaded.
    CImage2PDFOutParam();
    // A holder of another file (tests), loaded.
    explicit CImage2PDFOutParam(const std::filesystem::path& iniPath);

    // module-image2pdf/config.ini in the data folder.
    static std::filesystem::path DefaultPath();

    // Reads the five keys (current values as defaults), then range-checks the integers.
    void Load();
    // Writes all five keys; false when a write failed.
    bool Save();

    // Plain fields: set them on the controlling thread while no batch runs; a mission copies
    // them when it is created.
    std::string outputdir;     // "outputdir": the custom output folder
    int outputType = 0;        // 0 beside each picture, 1 the custom folder
    int iscompressimage = 0;   // 1: pictures re-encoded at quality 50
    int isuniformwidth = 0;    // 1: every picture scaled to the widest one's width
    int isoutputsinglepdf = 0; // 1: one PDF for the whole list
};

} // namespace pictavo
