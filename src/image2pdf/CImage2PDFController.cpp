/*
 * Builds image-to-PDF missions from the module's settings and starts them through the module's
 * manager. Each mission copies the current settings. In single-PDF mode the mission is wrapped so
 * every row of the list stays held until the manager drops it, and StartAll queues only the first
 * row after checking that no row is in use and the output folder is ready.
 */
#include "image2pdf/CImage2PDFController.h"

namespace pictavo {

// Uses the default settings path and the process's global settings.
CImage2PDFController::CImage2PDFController(IMissionListener& listener, const CImage2PDFList& list)
    : CImage2PDFController(listener, list, CImage2PDFOutParam::DefaultPath(), GlobalSetting::Instance())
{
}

// manager_ is built last, after every member it may reach through *this.
CImage2PDFController::CImage2PDFController(IMissionListener& listener, const CImage2PDFList& list,
                                           const std::filesystem::path& iniPath, GlobalSetting& global)
    : settings_(iniPath), global_(global), list_(list), locations_(ProcessImg2PdfLocations()),
      manager_(*this, listener)
{
}

namespace {

// A one-PDF mission reads and writes every row of the list: the list keeps all its rows for
// as long as the manager keeps the mission (until its done notice has been delivered).
class CHeldListMission : public IMission {
public:
    CHeldListMission(std::unique_ptr<IMission> mission, std::shared_ptr<void> hold)
        : hold_(std::move(hold)), mission_(std::move(mission))
    {
    }
    int Run() override { return mission_->Run(); }
    bool Cancel() override { return mission_->Cancel(); }
    CFileItemBase& Item() const override { return mission_->Item(); }

private:
    std::shared_ptr<void> hold_; // declared first: released after the mission is gone
    std::unique_ptr<IMission> mission_;
};

} // namespace

CImage2PDFController::~CImage2PDFController() = default;

std::unique_ptr<IMission> CImage2PDFController::CreateMission(CImage2PDFFileItem& item)
{
    const Image2PDFChoice choice = CurrentChoice();
    // Only the value 1 means one PDF; any other value gives one PDF per picture.
    const bool wholeList = choice.isoutputsinglepdf == 1;
    auto mission = std::make_unique<CImage2PDFMission>(item, choice, &list_, locations_);
    if (!wholeList)
        return mission;
    return std::make_unique<CHeldListMission>(std::move(mission), list_.HoldAll());
}

Image2PDFChoice CImage2PDFController::CurrentChoice() const
{
    Image2PDFChoice choice;
    choice.outputdir = settings_.outputdir;
    choice.outputType = settings_.outputType;
    choice.iscompressimage = settings_.iscompressimage;
    choice.isuniformwidth = settings_.isuniformwidth;
    choice.isoutputsinglepdf = settings_.isoutputsinglepdf;
    choice.doneCreatDir = global_.doneCreatDir.load();
    // Always 1 for missions made here.
    choice.optionFlag = 1;
    return choice;
}

OutputFolderChoice CImage2PDFController::Choice() const
{
    // doneCreatDir is read at the moment of the call.
    return {settings_.outputType, settings_.outputdir, global_.doneCreatDir.load(), std::nullopt};
}

StartOutcome CImage2PDFController::ToggleTask(CImage2PDFFileItem& item, std::int32_t phase, SUIShareCustom& ask)
{
    // settings_.outputdir is passed so a folder replaced by the check can be adopted into the
    // settings.
    return AdoptOutputDir(ToggleMissionTask(manager_, item, phase, Choice(), ask), settings_.outputdir);
}

StartOutcome CImage2PDFController::StartAll(const std::vector<CImage2PDFFileItem*>& items, SUIShareCustom& ask)
{
    // Value 0 means one PDF per picture: every item is queued.
    if (settings_.isoutputsinglepdf == 0) {
        std::vector<CFileItemBase*> base(items.begin(), items.end());
        return AdoptOutputDir(StartAllMissions(manager_, base, Choice(), ask), settings_.outputdir);
    }
    // An empty list starts nothing and returns the default outcome.
    if (items.empty())
        return {};
    // One job for the whole list: nothing starts while any row is still winding down.
    for (const CImage2PDFFileItem* item : items) {
        if (item->InUse())
            return {};
    }
    // The folder is checked before any row is reset, so a refused folder leaves every row
    // unchanged.
    StartOutcome outcome = AdoptOutputDir(PrepareOutputFolder(Choice(), ask), settings_.outputdir);
    if (!outcome.started)
        return outcome;
    for (CImage2PDFFileItem* item : items)
        item->ResetForStart();
    // Only the first row is queued; its mission converts the whole list.
    manager_.AddTask(*items.front());
    return outcome;
}

} // namespace pictavo
