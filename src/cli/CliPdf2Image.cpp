// pictavo-cli pdf2image: PDF pages to JPG, PNG or BMP pictures.
#include "cli/CliMissionRun.h"
#include "cli/CliModules.h"
#include "cli/CliSettings.h"
#include "pdf2image/CPDF2ImageController.h"
#include "pdf2image/PageRange.h"
#include "pdfcompress/PdfPageCount.h"

#include <optional>

namespace pictavo::cli {

namespace {

// Each option is kept only when it was given, so Apply overrides just those fields of the settings
// copied for this run.
class Pdf2ImageModule : public ICliModule {
public:
    const char* Key() const override { return "pdf2image"; }

    int TakeOption(const std::vector<std::string>& args, std::size_t i) override
    {
        const std::string& a = args[i];
        if (a == "--format") {
            const std::string& v = OptionValue(args, i);
            // jpg, png and bmp become 0, 1 and 2, the values Apply writes to picFmt.
            if (v == "jpg") format_ = 0;
            else if (v == "png") format_ = 1;
            else if (v == "bmp") format_ = 2;
            else throw UsageError("--format takes jpg, png or bmp, not '" + v + "'");
            // Two arguments were used: the option and its value.
            return 2;
        }
        if (a == "--dpi") {
            // For example, "--dpi 30" or "--dpi 300x" is a usage error.
            dpi_ = ParseIntOption(a, OptionValue(args, i), 48, 2400);
            return 2;
        }
        if (a == "--pages") {
            pages_ = OptionValue(args, i);
            // The page count 1 << 30 puts any page number in range, so only a range that selects
            // no page at all is refused before any file is read.
            if (ParsePageRange(1 << 30, *pages_).Empty())
                throw UsageError("--pages: '" + *pages_ + "' names no page");
            return 2;
        }
        if (a == "--long") { long_ = true; return 1; }
        // --horizontal also turns on a long picture, since it sets the direction of one.
        if (a == "--horizontal") { long_ = horizontal_ = true; return 1; }
        return 0;
    }

    int Run(const CommonOptions& common, CliReport& report) override
    {
        // The controller reads and writes this private copy, which is removed when Run returns, so
        // the saved settings are not changed.
        ScratchSettings scratch(CPDF2ImageOutParam::DefaultPath());
        ApplySubfolderOverride(common.subfolder);
        // Each finished item becomes one outcome: every split piece of a long picture when there
        // are any, else the item's single output path.
        MissionBatch batch(report, [](const CFileItemBase& item) {
            // Every picture of a long picture that was split; else the picture or the folder.
            std::vector<std::string> outputs = static_cast<const CPDF2ImageFileItem&>(item).LongPictures();
            if (outputs.empty())
                outputs.push_back(item.OutputPath());
            return std::vector{OutcomeOf(item, std::move(outputs))};
        });
        CPDF2ImageController controller(batch, scratch.path());
        // The options are applied to the controller's settings before any file is listed or
        // started.
        Apply(common, controller.Settings());

        // Only "pdf" sources are accepted; the item comes back through the base pointer, so it is
        // released and rewrapped with the derived type the list holds.
        TFileList<CPDF2ImageFileItem> list({"pdf"}, [](const std::string& path, Rejection& why) {
            return std::unique_ptr<CPDF2ImageFileItem>(static_cast<CPDF2ImageFileItem*>(
                MakePDF2ImageItem(path, why, CountPdfPages).release()));
        });
        return RunMissionBatch(common, report, list, batch, controller.Manager(), [&](SUIShareCustom& ask) {
            std::vector<CFileItemBase*> items(list.CFileList::Items());
            // --pages replaces each item's own page range before the start, for every listed file
            // alike.
            if (pages_)
                for (CPDF2ImageFileItem* item : list.Items())
                    item->pageRangeOverride = *pages_;
            return controller.StartAll(items, ask).started;
        });
    }

private:
    void Apply(const CommonOptions& common, CPDF2ImageOutParam& s) const
    {
        // outputType is 1 with -o and 0 without it, in which case outputs go beside each source.
        s.outputType = common.outputDir ? 1 : 0;
        if (common.outputDir)
            s.outputDir = *common.outputDir;
        if (format_) s.picFmt = *format_;
        if (dpi_) s.outputDpi = *dpi_;
        if (long_) s.isLongPic = 1;
        if (horizontal_) s.longPicDirection = 1;
    }

    std::optional<int> format_;
    std::optional<int> dpi_;
    std::optional<std::string> pages_;
    bool long_ = false;
    bool horizontal_ = false;
};

} // namespace

std::unique_ptr<ICliModule> MakePdf2ImageModule()
{
    return std::make_unique<Pdf2ImageModule>();
}

} // namespace pictavo::cli
