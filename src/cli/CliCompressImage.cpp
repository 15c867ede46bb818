// pictavo-cli compressimage: pictures converted and compressed by the image module's
// controller, on its worker pool, with the options of its panel.
#include "ui/settings/GlobalSetting.h"
#include "cli/CliAsk.h"
#include "cli/CliBatch.h"
#include "cli/CliModules.h"
#include "cli/CliSettings.h"
#include "framework/FileList.h"
#include "image/CiBllMain.h"
#include "image/ImageOptions.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

namespace pictavo::cli {

namespace {

namespace fs = std::filesystem;

// Binary units: ParseSize scales a K or KB suffix by 1024 and an M or MB suffix by 1024 * 1024.
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * 1024;
// Upper bound of --size in bytes, derived from the module's megabyte limit; ParseSize refuses
// anything above it.
constexpr std::int64_t kMaxTargetBytes = kSizeMaxMegabytes * kMiB;

// Turns a finished row into one report line. A succeeded row lists its target path as the only
// output and leaves result at the FileOutcome default. A cancelled row carries the user-cancelled
// reason. Every other outcome counts as failed, with the engine's error number and text.
FileOutcome OutcomeOfRow(const CiImageItem& row)
{
    FileOutcome o;
    o.source = row.path;
    if (row.outcome == CiRowOutcome::Succeeded) {
        o.outputs = {row.targetPath};
    } else if (row.outcome == CiRowOutcome::Cancelled) {
        o.result = FileResult::Cancelled;
        o.error = kReasonUserCancelled;
    } else {
        o.result = FileResult::Failed;
        o.errorCode = static_cast<std::int32_t>(row.engineError);
        o.error = row.errorText;
    }
    return o;
}

// Picks the exit-report code for a file the controller refused: duplicate, unreadable for a parse
// failure, and unsupported for any other reason.
std::int32_t RefusalCode(const std::string& reason)
{
    if (reason == kReasonDuplicate)
        return kCodeDuplicate;
    return reason == kReasonParseFailed ? kCodeUnreadable : kCodeUnsupported;
}

// "N", "NK", "NM" (KB and MB too, any case): bytes, KiB or MiB; K and M take a fraction.
std::int64_t ParseSize(const std::string& value)
{
    // The number is the leading run of digits and dots, and the unit is everything after it. For
    // "1.5M" the number is "1.5" and the unit is "M".
    std::size_t digits = 0;
    while (digits < value.size() && (std::isdigit(static_cast<unsigned char>(value[digits])) || value[digits] == '.'))
        ++digits;
    // The unit is upper-cased so that "500k", "500Kb" and "500KB" all match.
    std::string unit = value.substr(digits);
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::int64_t scale = unit.empty()                  ? 1
                               : unit == "K" || unit == "KB" ? kKiB
                               : unit == "M" || unit == "MB" ? kMiB
                                                             : 0;
    const std::string number = value.substr(0, digits);
    char* end = nullptr;
    // strtod must consume the whole number, so "1.2.3K" stops at the second dot and is refused. A
    // plain byte count must be whole, so "12.5" is refused while "12.5K" is taken.
    const double n = number.empty() ? 0 : std::strtod(number.c_str(), &end);
    const bool whole = number.find('.') == std::string::npos;
    if (scale == 0 || number.empty() || end != number.c_str() + number.size() || (scale == 1 && !whole))
        throw UsageError("--size takes N, NK or NM (bytes, KiB, MiB), not '" + value + "'");
    // The result is floored to whole bytes. "1.5M" becomes 1572864 and "500K" becomes 512000.
    // "0.0001K" floors to 0, which the next check refuses.
    const double bytes = std::floor(n * static_cast<double>(scale));
    if (!(bytes >= 1))
        throw UsageError("--size must be more than 0");
    if (bytes > static_cast<double>(kMaxTargetBytes))
        throw UsageError("--size goes up to 4095M, not '" + value + "'");
    return static_cast<std::int64_t>(bytes);
}

// Hears the controller: one outcome per row result, and the end of the batch.
class CliImageView : public ICiBllView {
public:
    // Holds the report by reference, so the report must outlive the view.
    explicit CliImageView(CliReport& report) : report_(report) {}

    // Each row result becomes one report entry as soon as the controller announces it.
    void OnRowResult(const CiImageItem& row) override { report_.Add(OutcomeOfRow(row)); }
    // Sets ended_ under the mutex that Wait sleeps on and wakes it, so the end of the batch is not
    // missed between two checks.
    void OnBatchEnded(const CiBatchEnd&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    // Waits for the end of the batch, showing progress; an interrupt cancels like the stop button.
    // True when the run was interrupted.
    bool Wait(CiBllMain& bll)
    {
        // The wait times out every 200 ms even without a notice. This is how interrupts are seen
        // and progress is refreshed.
        bool interrupted = false;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_) {
            // The signal handler can only set a flag: look at it now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
            if (ended_)
                break;
            // The mutex is released while the controller and the report are used, so OnBatchEnded
            // can take it meanwhile.
            lock.unlock();
            // A batch is cancelled only once, however long the interrupt flag stays set.
            if (Interrupted() && !interrupted) {
                interrupted = true;
                report_.Message("Stopping…");
                bll.CancelBatch();
            }
            // Progress shows only the first row found converting, one line per tick.
            for (const CiImageItem& row : bll.Rows()) {
                if (row.state == kRowConverting) {
                    report_.Progress(row.path, row.progress->load());
                    break;
                }
            }
            lock.lock();
        }
        // An interrupt that came in after the batch ended still counts, so the caller returns the
        // interrupted status.
        return interrupted || Interrupted();
    }

private:
    CliReport& report_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

// Collects its options into optionals while arguments are parsed. Run then checks them together,
// writes only the given ones over the saved settings, takes in the files and runs the controller's
// batch.
class CompressImageModule : public ICliModule {
public:
    const char* Key() const override { return "compressimage"; }

    // Answers how many arguments it used: two for an option and its value, zero for an argument it
    // does not know. A repeated option overwrites the earlier value.
    int TakeOption(const std::vector<std::string>& args, std::size_t i) override
    {
        const std::string& a = args[i];
        if (a == "--format") {
            const std::string& v = OptionValue(args, i);
            // "keep" is stored as the controller's keep-format name, and the other choices are
            // stored as typed.
            if (v == "keep")
                format_ = kKeepFormatName;
            else if (v == "jpg" || v == "png" || v == "bmp")
                format_ = v;
            else
                throw UsageError("--format takes keep, jpg, png or bmp, not '" + v + "'");
            return 2;
        }
        if (a == "--mode") {
            const std::string& v = OptionValue(args, i);
            if (v == "fast")
                mode_ = kModeFast;
            else if (v == "ratio")
                mode_ = kModeRatio;
            else if (v == "pixel")
                mode_ = kModePixel;
            else if (v == "size")
                mode_ = kModeSize;
            else
                throw UsageError("--mode takes fast, ratio, pixel or size, not '" + v + "'");
            return 2;
        }
        if (a == "--strength") {
            strength_ = ParseIntOption(a, OptionValue(args, i), 0, 2);
            return 2;
        }
        if (a == "--scale") {
            std::string v = OptionValue(args, i);
            // A trailing percent sign is dropped, so "50%" and "50" are the same.
            if (!v.empty() && v.back() == '%')
                v.pop_back();
            scale_ = ParseIntOption(a, v, kRatioMin, kRatioMax);
            return 2;
        }
        if (a == "--width" || a == "--height") {
            (a == "--width" ? width_ : height_) = ParseIntOption(a, OptionValue(args, i), kPixelMin, kPixelMax);
            return 2;
        }
        if (a == "--size") {
            size_ = ParseSize(OptionValue(args, i));
            return 2;
        }
        return 0;
    }

    int Run(const CommonOptions& common, CliReport& report) override
    {
        // Mode options are checked before any settings are loaded, so a usage error stops the run
        // before anything is touched.
        const int mode = CheckModeOptions();
        ScratchSettings scratch(CiFileArgCmps::DefaultPath());
        ApplySubfolderOverride(common.subfolder);
        std::error_code ec;
        // With the error code overload, a failed read yields an empty path, and the module is
        // initialised with an empty string.
        InitImageModule(fs::read_symlink("/proc/self/exe", ec).string());
        CiBllMain bll(scratch.path(), GlobalSetting::Instance());
        CliImageView view(report);
        // The view is attached before any file is added, so every row result and the end of the
        // batch reach the report.
        bll.SetView(&view);
        Apply(common, mode, bll.Options());

        Intake(common.paths, bll, report);
        // An interrupt during intake ends the run before a batch is started.
        if (Interrupted()) {
            report.Finish();
            return InterruptedExitStatus();
        }
        // Before the batch, the status reflects only refusals from intake. It is replaced when at
        // least one row was accepted.
        int status = report.ExitStatus();
        if (bll.RowCount() > 0)
            status = RunBatch(common, bll, view, report);
        report.Finish();
        return status;
    }

private:
    // The mode of this run: --mode, else the one mode the value options belong to (-1: the
    // saved mode). Values of another mode than the chosen one are a mistake.
    int CheckModeOptions() const
    {
        // The pixel mode needs both sides, so exactly one of the two is an error. Only width_ then
        // stands for the pixel mode below.
        if (width_.has_value() != height_.has_value())
            throw UsageError("--width and --height go together");
        std::set<int> implied;
        if (strength_)
            implied.insert(kModeFast);
        if (scale_)
            implied.insert(kModeRatio);
        if (width_)
            implied.insert(kModePixel);
        if (size_)
            implied.insert(kModeSize);
        // Example: "--mode fast --scale 50" is an error, while "--scale 50" alone returns the
        // ratio mode. With no option at all, -1 keeps the saved mode.
        if (mode_) {
            for (int m : implied)
                if (m != *mode_)
                    throw UsageError("an option of another mode was given with --mode; see --help");
            return *mode_;
        }
        if (implied.size() > 1)
            throw UsageError("options of different modes were given; choose one with --mode");
        return implied.empty() ? -1 : *implied.begin();
    }

    void Apply(const CommonOptions& common, int mode, CiFileArgCmps& options) const
    {
        // Output type 1 writes into the -o folder, and 0 writes beside each source.
        options.SetOutputType(common.outputDir ? 1 : 0);
        if (common.outputDir) {
            std::string dir = *common.outputDir;
            // The folder is given to the controller with a trailing slash.
            if (dir.empty() || dir.back() != '/')
                dir += '/';
            options.SetDir(dir);
        }
        if (format_)
            options.SetOutputFormatName(*format_);
        if (mode >= 0)
            options.SetMode(mode);
        if (strength_)
            options.SetFastQuality(*strength_);
        // The percent becomes a fraction, so 50 becomes 0.5.
        if (scale_)
            options.SetRatioSize(*scale_ / 100.0);
        if (width_)
            options.SetPixelWidth(*width_);
        if (height_)
            options.SetPixelHeight(*height_);
        if (size_)
            options.SetFileSize(*size_);
    }

    static void Intake(const std::vector<std::string>& paths, CiBllMain& bll, CliReport& report)
    {
        std::vector<std::string> files;
        for (const auto& p : paths) {
            const std::size_t before = files.size();
            // Output beside the source needs the source's folder: work with absolute paths.
            std::error_code ec;
            // A failure to make the path absolute falls back to the path as given.
            const fs::path absolute = fs::absolute(p, ec).lexically_normal();
            CollectPaths(ec ? p : absolute.string(), files);
            if (files.size() == before)
                report.Message("nothing to convert at " + p);
        }
        for (const auto& path : files) {
            // An interrupt stops adding files partway through the list; the remaining files are
            // neither added nor reported.
            if (Interrupted())
                return;
            std::string reason;
            if (!bll.AddFile(path, reason))
                report.Add({path, FileResult::Refused, {}, RefusalCode(reason), reason});
        }
        // The total counts only the accepted rows, for the progress display.
        report.SetTotal(bll.RowCount());
    }

    static int RunBatch(const CommonOptions& common, CiBllMain& bll, CliImageView& view, CliReport& report)
    {
        CliAsk ask(common.yes, report);
        // The CliAsk takes --yes into account when the output-folder check asks a question.
        const CiStartResult start = bll.StartBatch(ask);
        if (!start.started()) {
            // The start status may have no tip text, and then a general message is used.
            const char* tip = StartTipText(start.status);
            report.Message(tip != nullptr ? std::string("Nothing was converted: ") + tip
                                          : "Nothing was converted: the output folder was not accepted.");
            return 1;
        }
        if (!start.newOutputDir.empty())
            report.Message("Writing into " + start.newOutputDir);
        // An interrupted wait returns the signal's status instead of the report's.
        if (view.Wait(bll))
            return InterruptedExitStatus();
        return report.ExitStatus();
    }

    // An empty optional means the option was not given, and the saved setting stays for that
    // value.
    std::optional<std::string> format_;
    std::optional<int> mode_;
    std::optional<int> strength_;
    std::optional<int> scale_;
    std::optional<int> width_;
    std::optional<int> height_;
    std::optional<std::int64_t> size_;
};

} // namespace

// Each call makes a fresh module with no options set.
std::unique_ptr<ICliModule> MakeCompressImageModule()
{
    return std::make_unique<CompressImageModule>();
}

} // namespace pictavo::cli
