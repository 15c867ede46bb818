/*
 * Runs images through the engine for the task layer. Stage monitors map engine progress onto one
 * shared 0..100 cell that only rises. The analysis task reads size and dimensions. The conversion
 * task drives one engine through load, format, resize, compression and save, then removes any
 * output it wrote if it failed or was cancelled. The pool job picks a free output path, runs the
 * conversion and delivers exactly one result, whether it finishes or is cancelled first.
 */
#include "image/ImgTasks.h"

#include "framework/Naming.h"
#include "framework/SourceFile.h"
#include "image/FormatCatalog.h"
#include "image/ImgOutput.h"
#include "image/RemoteImage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pictavo {
namespace fs = std::filesystem;
namespace {

// ASCII-only lower-casing, used for extensions and the keep-format comparison.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    // lexically_normal removes "." and ".." parts.
    return ec ? path : absolute.lexically_normal().string();
}

bool EndsWithSlash(const std::string& text) {
    return !text.empty() && text.back() == '/';
}

// The output folder, ending in '/'.
std::string OutputFolderFor(const CiConvertArgs& args, const std::string& sourcePath) {
    // outputType 2 writes into args.outputFolder; any other value writes beside the source.
    if (args.outputType == 2) {
        std::string folder = args.outputFolder;
        if (args.productSubfolder != 0)
            folder += EndsWithSlash(folder) ? kImageProductFolder : std::string("/") + kImageProductFolder;
        // Example: "/pics" with the subfolder flag gives "/pics/" + kImageProductFolder + "/".
        return EndsWithSlash(folder) ? folder : folder + "/";
    }
    const std::string source = AbsolutePath(sourcePath);
    // The absolute source's folder, up to its last '/': "/a/b.png" gives "/a".
    const std::string folder = source.substr(0, source.rfind('/'));
    return folder + (args.productSubfolder != 0 ? std::string("/") + kImageProductFolder + "/" : std::string("/"));
}

// The engine's stages and their share of the row's progress.
struct StageRow {
    int stage;
    const char* tag;
    int base;
    int span;
};
// Each stage fills [base, base+span] of the row: load 0–20, resize 20–40, two dither stages 40–65
// and 65–85, save 85–100. Tags are five-character prefixes of ImageMagick's tags, and both dither
// rows match the same prefix.
constexpr StageRow kStages[] = {
    {0, "Load/", 0, 20}, {2, "Resiz", 20, 20}, {3, "Dithe", 40, 25}, {4, "Dithe", 65, 20}, {1, "Save/", 85, 15},
};

} // namespace

// --- progress ----------------------------------------------------------------------------

CCMNProgress::CCMNProgress(ProgressCell progress, CancelCell cancel, int stage, const std::string& tag, int base,
                           int span, bool matchTag)
    : base_(base), span_(span), progress_(std::move(progress)), cancel_(std::move(cancel)), stage_(stage),
      tag_(tag.substr(0, 5)), matchTag_(matchTag) {}

bool CCMNProgress::Progress(const char* tag, std::int64_t done, std::int64_t total) {
    if (!progress_)
        return true;
    // With matching on, reports for other operations are ignored, and a null tag counts as empty.
    if (matchTag_ && std::strncmp(tag != nullptr ? tag : "", tag_.c_str(), tag_.size()) != 0)
        return true;
    // Example: base 20, span 20, 50 of 200 done gives a share of 0.25 and a value of 25.
    double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    const int value = base_ + static_cast<int>(share * span_);
    int current = progress_->load();
    // Only ever raises the cell: compare_exchange_weak reloads current on failure, and the loop
    // stops once current is at least value, so progress never goes backwards.
    while (current < value && !progress_->compare_exchange_weak(current, value)) {
    }
    return true;
}

bool CCMNProgress::IsCancelled() const {
    return cancel_ && cancel_->load();
}

// --- analysis ----------------------------------------------------------------------------

std::string AnalysisSizeText(std::uint64_t bytes) {
    return FormatFileSize(bytes);
}

int CImgAnalyzeTask::Run(CImgTaskResult& result) {
    return InWorker() ? RunHere(result) : AnalyzeInWorker(result);
}

int CImgAnalyzeTask::RunHere(CImgTaskResult& result) {
    if (result.sourcePath.empty()) {
        result.status = kAnalyzeFailed;
        // 2 signals failure and 0 success.
        return 2;
    }
    ImgConvertPtr engine(CrceateImgConvert());
    ImgInfo info;
    // The return value is ignored; the outcome is read from info.failed.
    engine->ReadInfo(&info, result.sourcePath, 0, 0);
    if (info.failed) {
        result.status = kAnalyzeFailed;
        result.errorText = engine->GetLastError();
        result.errorCode = engine->GetLastErrorCode();
        return 2;
    }
    result.sizeText = AnalysisSizeText(info.fileSize);
    result.width = info.width;
    result.height = info.height;
    char dimension[32];
    // Example text: "4000*3000".
    std::snprintf(dimension, sizeof dimension, "%d*%d", static_cast<int>(info.width), static_cast<int>(info.height));
    result.dimensionText = dimension;
    result.status = kAnalyzeSucceeded;
    return 0;
}

// --- conversion --------------------------------------------------------------------------

CImgConvertTask::CImgConvertTask(std::shared_ptr<IImgResultListener> listener, CiConvertArgs args,
                                 ProgressCell progress)
    : listener_(std::move(listener)), args_(std::move(args)),
      progress_(progress ? std::move(progress) : std::make_shared<std::atomic<int>>(0)),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {}

namespace {

// Load, resize, compression and save; false at the first step that fails or finds the
// task cancelled.
bool ConvertSteps(IImgConvert& engine, const CiConvertArgs& args, const std::string& source,
                  const std::string& target, bool nextFreeName, std::string& saved, const CancelCell& cancel) {
    // The cancel flag is checked after each step, so a cancel stops the work before the next step.
    if (!engine.Load(source) || cancel->load())
        return false;
    if (args.disableOption != 0)
        engine.SetOption(false);
    // Copied before resizing, so a percentage scales the loaded size.
    const ImgInfo info = *engine.GetInfo();
    if (!engine.SetFormat(args.formatName) || cancel->load())
        return false;
    bool resized = true;
    // Explicit dimensions are used only when both differ from -1, and then both must be positive.
    if (args.width != -1 && args.height != -1) {
        resized = args.width > 0 && args.height > 0 &&
                  engine.Resize(static_cast<unsigned>(args.width), static_cast<unsigned>(args.height));
    } else if (args.scalePercent != 100) {
        const auto percent = static_cast<std::uint32_t>(args.scalePercent);
        // Example: 4000x3000 at 50 percent gives 2000x1500; the division truncates.
        resized = engine.Resize(static_cast<std::uint32_t>(info.width * percent) / 100,
                                static_cast<std::uint32_t>(info.height * percent) / 100);
    }
    if (!resized || cancel->load())
        return false;
    if (!engine.SetCompression(args.quality, args.formatName, args.targetBytes) || cancel->load())
        return false;
    if (nextFreeName)
        return engine.SaveUnique(target, saved);
    // For an exact save, saved holds the target even if Save then fails, so the cleanup can find
    // the reservation.
    saved = target;
    return engine.Save(target);
}

} // namespace

bool CImgConvertTask::Run(CImgTaskResult& result) {
    return InWorker() ? RunHere(result) : ConvertInWorker(*this, result);
}

bool CImgConvertTask::RunHere(CImgTaskResult& result) {
    running_.store(true);
    // Works on a copy, so resolving the keep format for this source leaves args_ unchanged.
    CiConvertArgs args = args_;
    ResolveKeepFormat(args, result.sourcePath);
    ImgConvertPtr engine(CrceateImgConvert());
    std::vector<CCMNProgress> monitors;
    // The engine keeps raw pointers to these elements; reserving keeps emplace_back from moving
    // them.
    monitors.reserve(std::size(kStages));
    for (const StageRow& row : kStages)
        monitors.emplace_back(progress_, cancel_, row.stage, row.tag, row.base, row.span, true);
    for (CCMNProgress& monitor : monitors)
        engine->SetMonitor(monitor.StageId(), &monitor);
    for (const auto& extra : extraMonitors_)
        engine->SetMonitor(extra.first, extra.second.get());

    bool succeeded = false;
    std::string saved;
    // Nothing runs when already cancelled or a path is missing; the error text is set only for a
    // missing path.
    if (cancel_->load() || result.sourcePath.empty() || result.targetPath.empty()) {
        if (!cancel_->load())
            result.errorText = "源文件或目标文件路径为空";
    } else {
        succeeded =
            ConvertSteps(*engine, args, result.sourcePath, result.targetPath, nextFreeName_, saved, cancel_);
        if (!succeeded && !cancel_->load()) {
            result.errorText = engine->GetLastError();
            result.errorCode = engine->GetLastErrorCode();
        }
    }
    engine.reset();
    // Read once, so the cleanup and the reported status agree even if Cancel arrives later.
    const bool cancelled = cancel_->load();
    if (succeeded)
        result.targetPath = saved;
    // Only what this task wrote goes: a name it did not write may be another's file by now.
    // A caller's reservation (exact naming) is this task's to remove.
    const std::string ours = succeeded ? saved : nextFreeName_ ? std::string() : result.targetPath;
    if ((cancelled || !succeeded) && !ours.empty())
        RemoveOutputFile(ours);
    result.cancelled = cancelled ? 1 : 0;
    if (cancelled) {
        result.errorCode = ImgError::Cancelled;
        result.errorText = ImgErrorLead(ImgError::Cancelled);
    }
    // A cancel after a successful save still reports failure.
    result.status = succeeded && !cancelled ? kConvertSucceeded : kConvertFailed;
    // The cell reaches 100 whatever the outcome; the result lies in result.status, not in the
    // return value.
    progress_->store(100);
    return true;
}

void CImgConvertTask::AddMonitor(int stageId, std::shared_ptr<IMonitorProgress> monitor) {
    extraMonitors_.emplace_back(stageId, std::move(monitor));
}

void CImgConvertTask::Cancel() {
    cancel_->store(true);
    // Progress jumps to 100 at once, without waiting for the engine to notice the flag.
    progress_->store(100);
}

// --- the pool job ------------------------------------------------------------------------

CConvertTask::CConvertTask(std::shared_ptr<IImgResultListener> listener, CiConvertArgs args, std::string sourcePath,
                           ProgressCell progress)
    : CImgConvertTask(std::move(listener), std::move(args), std::move(progress)), sourcePath_(std::move(sourcePath)) {
    // Resolved once, so ChooseOutputPath takes its extension from the real format. Pool jobs never
    // reserve names and save to the next free one.
    ResolveKeepFormat(args_, sourcePath_);
    nextFreeName_ = true;
}

void CConvertTask::Execute() {
    // Whichever of Execute and OnCancel sets claimed_ first owns delivery, so exactly one result
    // is delivered.
    if (claimed_.exchange(true))
        return;  // cancelled before it started; OnCancel has reported
    std::string error;
    // The name is only checked free here; SaveUnique moves on along the series if another file
    // takes it first.
    targetPath_ = OutputPathFor(*this, error);
    auto result = std::make_unique<CImgTaskResult>();
    result->status = kConvertFailed;
    result->sourcePath = sourcePath_;
    result->targetPath = targetPath_;
    if (!sourcePath_.empty() && !targetPath_.empty()) {
        Run(*result);
        // The name actually saved, which may be a later one in the series.
        targetPath_ = result->targetPath;
    } else {
        // No path could be chosen: the result reports WriteFailed with ChooseOutputPath's error.
        result->cancelled = cancel_->load() ? 1 : 0;
        result->errorCode = ImgError::WriteFailed;
        result->errorText = ImgStatus::Fail(ImgError::WriteFailed, error).text;
        progress_->store(100);
    }
    Deliver(std::move(result));
}

void CConvertTask::OnCancel() {
    // Set even when the job is running, so the running conversion's checks see the cancel.
    cancel_->store(true);
    progress_->store(100);
    if (claimed_.exchange(true))
        return;  // running: Run reports the cancelled result itself
    auto result = std::make_unique<CImgTaskResult>();
    result->sourcePath = sourcePath_;
    result->cancelled = 1;
    result->status = kConvertFailed;
    result->errorCode = ImgError::Cancelled;
    result->errorText = ImgErrorLead(ImgError::Cancelled);
    Deliver(std::move(result));
}

void CConvertTask::Deliver(std::unique_ptr<CImgTaskResult> result) {
    if (listener_)
        listener_->OnImgTaskResult(std::move(result));
}

// --- output path -------------------------------------------------------------------------

std::string ChooseOutputPath(const CiConvertArgs& args, const std::string& sourcePath, std::string& error) {
    error.clear();
    // outputType 2 needs a folder; for other types the folder comes from the source path.
    if (sourcePath.empty() || (args.outputType == 2 && args.outputFolder.empty())) {
        error = "输出目录为空";
        return {};
    }
    const std::string extension = OutputExtensionFor(args.formatName);
    const std::string folder = OutputFolderFor(args, sourcePath);
    const std::string title = fs::path(AbsolutePath(sourcePath)).stem().string();
    if (!CreateFolderTree(folder)) {
        error = "无法创建输出目录：" + folder;
        return {};
    }
    // Example: "/in/Cat.PNG" converted to JPG beside its source gives "/in/Cat.jpg", keeping the
    // title's case and lower-casing the extension.
    const std::string first = folder + title + "." + Lower(extension);
    // Returns the first name lstat reports as absent (ENOENT), trying the plain name first. lstat
    // counts even a dangling symlink as taken, and any other error stops the search.
    for (int counter = -1; counter <= kMaxSeriesCounter; ++counter) {
        const std::string path = SeriesPath(first, counter);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return path;
            error = path + "：" + std::strerror(errno);
            return {};
        }
    }
    error = "没有可用的文件名";
    return {};
}

std::string OutputPathFor(CConvertTask& task, std::string& error) {
    return ChooseOutputPath(task.Args(), task.SourcePath(), error);
}

void ResolveKeepFormat(CiConvertArgs& args, const std::string& sourcePath) {
    // Only "keepfmt" in any case, or an empty name, is resolved; any other format name is left as
    // it is.
    if (Lower(args.formatName) != kKeepFormatName && !args.formatName.empty())
        return;
    const std::string name = fs::path(sourcePath).filename().string();
    const auto dot = name.rfind('.');
    // The extension after the last dot of the file name, e.g. "a.tar.gz" gives "gz"; without a dot
    // KeepFormatFor receives an empty string.
    const CiFormatInfo format = KeepFormatFor(dot == std::string::npos ? std::string() : name.substr(dot + 1));
    args.formatName = format.name;
    args.formatId = format.id;
}

} // namespace pictavo
