#pragma once
// The image-to-PDF module's controller (its mission factory), manager and settings.
#include "ui/settings/GlobalSetting.h"
#include "framework/MissionController.h"
#include "framework/MissionManager.h"
#include "image2pdf/CImage2PDFFileItem.h"
#include "image2pdf/CImage2PDFMission.h"
#include "image2pdf/CImage2PDFOutParam.h"
#include "image2pdf/Img2PdfLocations.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace pictavo {

class CImage2PDFMissionManager : public CMissionManager {
public:
    using CMissionManager::CMissionManager;
};

class CImage2PDFMissionCreateFactory : public TMissionFactory<CImage2PDFFileItem> {};

class CImage2PDFController : public CImage2PDFMissionCreateFactory {
public:
    // The module's settings file in the data folder and the process's global settings.
    // `list` is the module's list: single-PDF missions read their pictures from it.
    CImage2PDFController(IMissionListener& listener, const CImage2PDFList& list);
    // Another settings file and global settings (tests, the command line's overrides).
    CImage2PDFController(IMissionListener& listener, const CImage2PDFList& list, const std::filesystem::path& iniPath,
                         GlobalSetting& global);
    ~CImage2PDFController() override;

    // A mission with a copy of the current settings.
    std::unique_ptr<IMission> CreateMission(CImage2PDFFileItem& item) override;

    // The row button (phase 1 cancels; 0 or 2 checks the output folder and re-queues).
    StartOutcome ToggleTask(CImage2PDFFileItem& item, std::int32_t phase, SUIShareCustom& ask);
    // The start button. Every item is reset; one PDF per picture queues every item, single
    // PDF queues only the first, whose mission converts the whole list. A custom folder
    // replaced by the check is stored in the settings and returned in `newOutputDir`.
    StartOutcome StartAll(const std::vector<CImage2PDFFileItem*>& items, SUIShareCustom& ask);

    CImage2PDFMissionManager& Manager() { return manager_; }
    CImage2PDFOutParam& Settings() { return settings_; }

    // Where missions created from now on find the interpreter and the script.
    void SetScriptLocations(Img2PdfLocations locations) { locations_ = std::move(locations); }
    const Img2PdfLocations& ScriptLocations() const { return locations_; }

protected:
    // The settings a new mission copies.
    Image2PDFChoice CurrentChoice() const;

private:
    OutputFolderChoice Choice() const;

    CImage2PDFOutParam settings_; // declared first: it outlives the manager's last mission
    GlobalSetting& global_;
    const CImage2PDFList& list_;
    Img2PdfLocations locations_;
    CImage2PDFMissionManager manager_;
};

} // namespace pictavo
