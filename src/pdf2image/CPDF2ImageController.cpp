/*
 * Acts as its own manager's mission factory: each mission it creates copies the settings as they
 * are at that moment into CPDF2ImageMissionOptions. The row and start buttons build a folder
 * choice from the settings and the global doneCreatDir, pass it to the shared start helpers, and
 * let AdoptOutputDir keep a replacement folder in settings_.outputDir.
 */
#include "pdf2image/CPDF2ImageController.h"

#include "ui/settings/DataFolder.h"
#include "ui/settings/GlobalSetting.h"
#include "pdf2image/PdfDocument.h"

#include <filesystem>

namespace pictavo {

void SetRendererDataDir()
{
    std::error_code ec;
    // If the link cannot be read, ec is set and the path is empty, so an empty program folder is
    // passed on.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    SetPopplerDataDir(ChoosePopplerDataDir(DataFolder().string(), program.string()));
}

CPDF2ImageMissionManager::CPDF2ImageMissionManager(IMissionFactory& factory, IMissionListener& listener)
    : CMissionManager(factory, listener)
{
    SetRendererDataDir();
}

CPDF2ImageController::CPDF2ImageController(IMissionListener& listener)
    : CPDF2ImageController(listener, CPDF2ImageOutParam::DefaultPath())
{
}

CPDF2ImageController::CPDF2ImageController(IMissionListener& listener, const std::filesystem::path& iniPath)
    : manager_(*this, listener), settings_(iniPath)
{
}

CPDF2ImageController::~CPDF2ImageController()
{
    settings_.Save();  // the manager then cancels and waits for its worker
}

CPDF2ImageMissionOptions CPDF2ImageController::CurrentOptions() const
{
    CPDF2ImageMissionOptions o;
    o.outputDir = settings_.outputDir;
    o.outputType = settings_.outputType;
    o.picFmt = settings_.picFmt;
    o.dpi = settings_.outputDpi;
    // Only the value 1 selects long pictures; any other value means single pages.
    o.longPicture = settings_.isLongPic == 1;
    o.longPicDirection = settings_.longPicDirection;
    return o;
}

std::unique_ptr<IMission> CPDF2ImageController::CreateMission(CPDF2ImageFileItem& item)
{
    return std::make_unique<CPDF2ImageMission>(item, CurrentOptions());
}

OutputFolderChoice CPDF2ImageController::FolderChoice() const
{
    // doneCreatDir is read from the global setting at each call, not cached.
    return {settings_.outputType, settings_.outputDir, GlobalSetting::Instance().doneCreatDir.load(), std::nullopt};
}

StartOutcome CPDF2ImageController::ToggleTask(CPDF2ImageFileItem& item, std::int32_t phase, SUIShareCustom& ask)
{
    // settings_.outputDir is handed over so that a replacement folder chosen during the start
    // lands in the settings.
    return AdoptOutputDir(ToggleMissionTask(manager_, item, phase, FolderChoice(), ask), settings_.outputDir);
}

StartOutcome CPDF2ImageController::StartAll(const std::vector<CFileItemBase*>& items, SUIShareCustom& ask)
{
    return AdoptOutputDir(StartAllMissions(manager_, items, FolderChoice(), ask), settings_.outputDir);
}

} // namespace pictavo
