#pragma once
// The PDF-to-image controller: the module's mission factory, its manager and its settings.
#include "framework/MissionController.h"
#include "framework/MissionManager.h"
#include "pdf2image/CPDF2ImageFileItem.h"
#include "pdf2image/CPDF2ImageMission.h"
#include "pdf2image/CPDF2ImageOutParam.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pictavo {

using CPDF2ImageMissionCreateFactory = TMissionFactory<CPDF2ImageFileItem>;

// The module's manager: one worker; constructing it gives poppler its data folder.
class CPDF2ImageMissionManager : public CMissionManager {
public:
    CPDF2ImageMissionManager(IMissionFactory& factory, IMissionListener& listener);
};

// Points poppler at its data folder (see ChoosePopplerDataDir), from the data folder and the
// running program's folder.
void SetRendererDataDir();

class CPDF2ImageController : public CPDF2ImageMissionCreateFactory {
public:
    // Settings from the module's file in the data folder, or from `iniPath`.
    explicit CPDF2ImageController(IMissionListener& listener);
    CPDF2ImageController(IMissionListener& listener, const std::filesystem::path& iniPath);
    // Saves the settings; the manager then cancels and waits for its worker.
    ~CPDF2ImageController() override;

    // A mission bound to `item` with the settings as they are now.
    std::unique_ptr<IMission> CreateMission(CPDF2ImageFileItem& item) override;

    // The row button with the item's phase: cancel, or check the folder and (re)start.
    StartOutcome ToggleTask(CPDF2ImageFileItem& item, std::int32_t phase, SUIShareCustom& ask);
    // The start button. A replacement output folder is stored in the settings and returned in
    // `newOutputDir`, for the window to announce.
    StartOutcome StartAll(const std::vector<CFileItemBase*>& items, SUIShareCustom& ask);

    CPDF2ImageMissionManager& Manager() { return manager_; }
    CPDF2ImageOutParam& Settings() { return settings_; }
    // The options a mission made now would copy.
    CPDF2ImageMissionOptions CurrentOptions() const;

private:
    OutputFolderChoice FolderChoice() const;

    CPDF2ImageMissionManager manager_;
    CPDF2ImageOutParam settings_;
};

} // namespace pictavo
