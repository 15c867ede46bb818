#pragma once
// The PDF-compression settings, kept in module-pdf/config.ini of the data folder, section
// "PDF". Integers outside their range load as the default.
#include "ui/settings/CFileIni.h"
#include "ui/settings/SettingRange.h"

#include <array>
#include <filesystem>
#include <string>

namespace pictavo {

class CPDFOutParam : public CFileIni {
public:
    static constexpr const char* kSection = "PDF";
    static constexpr SettingRange kOutputType{"outputType", 0, 0, 1};
    static constexpr SettingRange kModel{"model", 0, 0, 1};
    static constexpr SettingRange kLevel{"level", 1, 0, 2};
    static constexpr SettingRange kRatio{"ratio", 50, 1, 100};
    // Bounds of one Ghostscript run: seconds without a new page, and its memory in MiB.
    static constexpr SettingRange kNoProgress{"gsNoProgressSeconds", 60, 1, 86400};
    static constexpr SettingRange kMemory{"gsMemoryMiB", 2048, 256, 1 << 20};
    static constexpr std::array<SettingRange, 6> kRanges{kOutputType, kModel, kLevel, kRatio, kNoProgress, kMemory};

    // The module's file in the data folder (created with its folder when missing), loaded.
    CPDFOutParam();
    // A holder of another file (tests), loaded.
    explicit CPDFOutParam(const std::filesystem::path& iniPath);

    // module-pdf/config.ini in the data folder.
    static std::filesystem::path DefaultPath();

    // Reads the keys (current values as defaults), then range-checks the integers.
    void Load();
    // Writes all keys; false when a write failed.
    bool Save();

    std::string outputdir; // custom output folder; default the desktop with a trailing '/'
    int outputType = 0;    // 0 beside each source, 1 the custom folder
    int model = 0;         // 0 quick compression (levels), 1 custom compression (ratio)
    int level = 1;         // 0 high, 1 medium, 2 low
    int ratio = 50;        // quality ratio in percent, chosen in steps of 10
    int gsNoProgressSeconds = kNoProgress.def;
    int gsMemoryMiB = kMemory.def;
};

} // namespace pictavo
