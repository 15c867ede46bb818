#pragma once
// The section "PUBLIC" of config.ini in the data folder.
#include "ui/settings/CFileIni.h"

#include <atomic>

namespace pictavo {

class GlobalSetting : public CFileIni {
public:
    static constexpr const char* kSection = "PUBLIC";

    // The process's instance: on first use the data folder and config.ini are created when
    // missing and both keys are read. Thread-safe.
    static GlobalSetting& Instance();

    // A holder of the given file (created when missing) with both keys read.
    explicit GlobalSetting(const std::filesystem::path& iniPath);

    // Selects "PUBLIC" and reads both keys (missing or empty: true).
    void Load();
    // Selects "PUBLIC" and writes both keys as they are now; false when a write failed.
    bool Save();

    // Read at start-up and written back unchanged on save.
    std::atomic<bool> doneOpenFile{true};
    // When true, output folders get the product subfolder. Worker threads read it.
    std::atomic<bool> doneCreatDir{true};
};

} // namespace pictavo
