/*
 * Creates compression missions for the manager and passes the panel's row and start requests to
 * the shared mission helpers. Each new mission gets a snapshot of the settings file plus the
 * global product-folder flag, so later edits only reach missions created after them. Starts check
 * the output folder through Choice(), and their outcome passes through AdoptOutputDir together
 * with the settings' folder.
 */
#include "pdfcompress/CPDFCompressController.h"

namespace pictavo {

CPDFCompressController::CPDFCompressController(IMissionListener& listener)
    : CPDFCompressController(listener, CPDFOutParam::DefaultPath(), GlobalSetting::Instance())
{
}

// The manager receives this controller as its mission factory. Members are built in declaration
// order, not list order, so settings_ and global_ exist before manager_.
CPDFCompressController::CPDFCompressController(IMissionListener& listener, const std::filesystem::path& iniPath,
                                               GlobalSetting& global)
    : settings_(iniPath), global_(global), manager_(*this, listener)
{
}

CPDFCompressController::~CPDFCompressController() = default;

std::unique_ptr<IMission> CPDFCompressController::CreateMission(CPDFCompressFileItem& item)
{
    // The choice is built at creation time, so a setting changed while the mission waits in the
    // queue does not affect it.
    return std::make_unique<CPDFCompressMission>(item, CurrentChoice());
}

PDFCompressChoice CPDFCompressController::CurrentChoice() const
{
    PDFCompressChoice choice;
    choice.outputdir = settings_.outputdir;
    choice.outputType = settings_.outputType;
    choice.model = settings_.model;
    choice.level = settings_.level;
    choice.ratio = settings_.ratio;
    // The flag is atomic and is read once here; the mission keeps this value even if the flag
    // changes later.
    choice.doneCreatDir = global_.doneCreatDir.load();
    choice.bounds.noProgress = std::chrono::seconds(settings_.gsNoProgressSeconds);
    // Converts MiB to bytes after widening to 64 bits. The default of 2048 gives 2048 << 20 = 2
    // 147 483 648 bytes, and the range's top of 1 << 20 MiB gives 2^40 bytes, which an int shift
    // could not hold.
    choice.bounds.limits.memoryBytes = std::uint64_t(settings_.gsMemoryMiB) << 20;
    return choice;
}

OutputFolderChoice CPDFCompressController::Choice() const
{
    return {settings_.outputType, settings_.outputdir, global_.doneCreatDir.load(), std::nullopt};
}

StartOutcome CPDFCompressController::ToggleTask(CPDFCompressFileItem& item, std::int32_t phase, SUIShareCustom& ask)
{
    return AdoptOutputDir(ToggleMissionTask(manager_, item, phase, Choice(), ask), settings_.outputdir);
}

StartOutcome CPDFCompressController::StartAll(const std::vector<CPDFCompressFileItem*>& items, SUIShareCustom& ask)
{
    // The shared helper takes base-class pointers, so the item pointers are converted one by one,
    // in the same order.
    std::vector<CFileItemBase*> base(items.begin(), items.end());
    return AdoptOutputDir(StartAllMissions(manager_, base, Choice(), ask), settings_.outputdir);
}

} // namespace pictavo
