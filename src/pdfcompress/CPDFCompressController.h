#pragma once
// The compression module's controller (its mission factory), manager and settings.
#include "ui/settings/GlobalSetting.h"
#include "framework/MissionController.h"
#include "framework/MissionManager.h"
#include "pdfcompress/CPDFCompressFileItem.h"
#include "pdfcompress/CPDFCompressMission.h"
#include "pdfcompress/CPDFOutParam.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace pictavo {

class CPDFMissionManager : public CMissionManager {
public:
    using CMissionManager::CMissionManager;
};

class CPDFMissionCreateFactory : public TMissionFactory<CPDFCompressFileItem> {};

class CPDFCompressController : public CPDFMissionCreateFactory {
public:
    // The module's settings file in the data folder and the process's global settings.
    explicit CPDFCompressController(IMissionListener& listener);
    // Another settings file and global settings (tests, the command line's overrides).
    CPDFCompressController(IMissionListener& listener, const std::filesystem::path& iniPath, GlobalSetting& global);
    ~CPDFCompressController() override;

    // A mission with a copy of the current settings.
    std::unique_ptr<IMission> CreateMission(CPDFCompressFileItem& item) override;

    // The row button (phase 1 cancels; 0 or 2 checks the output folder and re-queues) and the
    // start button. A custom folder replaced by the check is stored in the settings and
    // returned in `newOutputDir` for the window to announce.
    StartOutcome ToggleTask(CPDFCompressFileItem& item, std::int32_t phase, SUIShareCustom& ask);
    StartOutcome StartAll(const std::vector<CPDFCompressFileItem*>& items, SUIShareCustom& ask);

    CPDFMissionManager& Manager() { return manager_; }
    CPDFOutParam& Settings() { return settings_; }

protected:
    // The settings a new mission copies.
    PDFCompressChoice CurrentChoice() const;

private:
    OutputFolderChoice Choice() const;

    CPDFOutParam settings_; // declared first: it outlives the manager's last mission
    GlobalSetting& global_;
    CPDFMissionManager manager_;
};

} // namespace pictavo
