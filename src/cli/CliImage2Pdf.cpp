// pictavo-cli image2pdf: pictures to PDF, one per picture or all in one.
#include "ui/settings/GlobalSetting.h"
#include "cli/CliMissionRun.h"
#include "cli/CliModules.h"
#include "cli/CliSettings.h"
#include "image2pdf/CImage2PDFController.h"

namespace pictavo::cli {

namespace {

// Three switches turn on output flags in the module's saved settings. A shared batch maps each
// finished job to the outcomes of the pictures it covers.
class Image2PdfModule : public ICliModule {
public:
    const char* Key() const override { return "image2pdf"; }

    int TakeOption(const std::vector<std::string>& args, std::size_t i) override
    {
        const std::string& a = args[i];
        // Switches take no value, so each uses one argument.
        if (a == "--single") { single_ = true; return 1; }
        if (a == "--uniform-width") { uniform_ = true; return 1; }
        if (a == "--compress") { compress_ = true; return 1; }
        return 0;
    }

    int Run(const CommonOptions& common, CliReport& report) override
    {
        ScratchSettings scratch(CImage2PDFOutParam::DefaultPath());
        ApplySubfolderOverride(common.subfolder);
        auto list = NewImage2PDFList();
        // In single mode, the one finished job stands for every listed picture, and each gets an
        // outcome with its own output path. Otherwise only the finished item is reported.
        MissionBatch batch(report, [&](const CFileItemBase& done) {
            // A single PDF is one job for every listed picture: its one notice stands for all.
            std::vector<FileOutcome> outcomes;
            for (CImage2PDFFileItem* item : list->Items())
                if (single_ || item == &done)
                    outcomes.push_back(OutcomeOf(*item, {item->OutputPath()}));
            return outcomes;
        });
        // The controller is given the same list the batch mapper reads, so both see the same
        // items.
        CImage2PDFController controller(batch, *list, scratch.path(), GlobalSetting::Instance());
        Apply(common, controller.Settings());
        return RunMissionBatch(common, report, *list, batch, controller.Manager(),
                               [&](SUIShareCustom& ask) { return controller.StartAll(list->Items(), ask).started; });
    }

private:
    void Apply(const CommonOptions& common, CImage2PDFOutParam& s) const
    {
        s.outputType = common.outputDir ? 1 : 0;
        if (common.outputDir)
            s.outputdir = *common.outputDir;
        // Flags are only ever set here. A switch left out keeps the saved setting rather than
        // turning it off.
        if (single_) s.isoutputsinglepdf = 1;
        if (uniform_) s.isuniformwidth = 1;
        if (compress_) s.iscompressimage = 1;
    }

    bool single_ = false;
    bool uniform_ = false;
    bool compress_ = false;
};

} // namespace

// Each call makes a fresh module with every switch off.
std::unique_ptr<ICliModule> MakeImage2PdfModule()
{
    return std::make_unique<Image2PdfModule>();
}

} // namespace pictavo::cli
