// pictavo-cli compresspdf: PDF compression through Ghostscript.
#include "ui/settings/GlobalSetting.h"
#include "cli/CliMissionRun.h"
#include "cli/CliModules.h"
#include "cli/CliSettings.h"
#include "pdfcompress/CPDFCompressController.h"

#include <optional>

namespace pictavo::cli {

namespace {

// Reads one of two mutually exclusive compression choices, then hands the run to RunMissionBatch
// with a PDF list and a compression controller built on the same batch.
class CompressPdfModule : public ICliModule {
public:
    const char* Key() const override { return "compresspdf"; }

    int TakeOption(const std::vector<std::string>& args, std::size_t i) override
    {
        const std::string& a = args[i];
        if (a == "--level") {
            const std::string& v = OptionValue(args, i);
            // The levels map to 0, 1 and 2.
            if (v == "high") level_ = 0;
            else if (v == "medium") level_ = 1;
            else if (v == "low") level_ = 2;
            else throw UsageError("--level takes high, medium or low, not '" + v + "'");
            // Clearing the other choice makes the last of --level and --ratio win.
            ratio_.reset();
            return 2;
        }
        if (a == "--ratio") {
            ratio_ = ParseIntOption(a, OptionValue(args, i), 10, 100);
            level_.reset();
            return 2;
        }
        return 0;
    }

    int Run(const CommonOptions& common, CliReport& report) override
    {
        ScratchSettings scratch(CPDFOutParam::DefaultPath());
        ApplySubfolderOverride(common.subfolder);
        // Each finished item becomes exactly one outcome, listing its single output path.
        MissionBatch batch(report, [](const CFileItemBase& item) {
            return std::vector{OutcomeOf(item, {item.OutputPath()})};
        });
        // The controller reports through the batch, which is why the batch is built first.
        CPDFCompressController controller(batch, scratch.path(), GlobalSetting::Instance());
        Apply(common, controller.Settings());

        auto list = NewPDFCompressList();
        return RunMissionBatch(common, report, *list, batch, controller.Manager(),
                               [&](SUIShareCustom& ask) { return controller.StartAll(list->Items(), ask).started; });
    }

private:
    void Apply(const CommonOptions& common, CPDFOutParam& s) const
    {
        // model 0 uses the quick level and model 1 uses the custom ratio. Because TakeOption keeps
        // at most one of the two, at most one branch runs, and neither runs when the saved model
        // should stay.
        s.outputType = common.outputDir ? 1 : 0;
        if (common.outputDir)
            s.outputdir = *common.outputDir;
        if (level_) {
            s.model = 0;
            s.level = *level_;
        }
        if (ratio_) {
            s.model = 1;
            s.ratio = *ratio_;
        }
    }

    std::optional<int> level_;
    std::optional<int> ratio_;
};

} // namespace

std::unique_ptr<ICliModule> MakeCompressPdfModule()
{
    return std::make_unique<CompressPdfModule>();
}

} // namespace pictavo::cli
