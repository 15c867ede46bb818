// The controller's construction, its list of pictures and what the window asks of it.
#include "image/CiBllMain.h"

#include "ui/settings/DataFolder.h"
#include "framework/FileList.h"
#include "image/FormatCatalog.h"
#include "image/ImgConvert.h"

#include <filesystem>

namespace pictavo {

namespace fs = std::filesystem;

// Hands results and notices to the controller on the worker that produced them.
class CiBllMain::DirectSink : public IImgResultListener, public ITaskPoolListener {
public:
    // Holds only a reference to its owner. The owner keeps this sink in direct_ and detaches it
    // from the pool in its destructor before cancelling.
    explicit DirectSink(CiBllMain& owner) : owner_(owner) {}
    // Runs on whichever thread delivers the result; with no notify target set, that is the pool's
    // worker.
    void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) override { owner_.HandleResult(std::move(result)); }
    void OnTaskPoolMessage(int message, std::intptr_t, CTaskPool&) override { owner_.HandlePoolMessage(message); }

private:
    CiBllMain& owner_;
};

// The path is composed each time from DataFolder, so it follows whatever that returns at the
// moment of the call.
fs::path ImageCacheFolder() {
    return DataFolder() / CiFileArgCmps::kFolder / "cache";
}

std::string InitImageModule(const std::string& programPath) {
    const fs::path folder = ImageCacheFolder();
    // A folder of this user alone, or none: what is left in it is deleted.
    const bool own = EnsurePrivateFolder(folder.string());
    // When the folder could not be made private, the library gets an empty folder path and nothing
    // is cleaned. The folder string is still returned.
    OnInitMagick(programPath, own ? folder.string() : std::string(), 0);
    if (own)
        CleanMagickTemp(folder.string());
    return folder.string();
}

CiBllMain& CiBllMain::Instance() {
    // Never destroyed: workers may still deliver to it while the process ends.
    static CiBllMain* instance = new CiBllMain(CiFileArgCmps::DefaultPath(), GlobalSetting::Instance());
    return *instance;
}

// direct_ is built before pool_, and pool_ is declared last, so the sink exists before any worker
// can notify. Until SetNotifyTargets runs, pool notices go to the direct sink.
CiBllMain::CiBllMain(const fs::path& settingsPath, GlobalSetting& global, int workerLimit)
    : global_(global), readable_(CiFormatCatalog::Instance().BuildReadableExtensionSet()),
      direct_(std::make_shared<DirectSink>(*this)), pool_(std::make_unique<CTaskPool>(workerLimit)) {
    options_.OpenFile(settingsPath);
    options_.LoadImageOptions();
    pool_->SetNotifyListener(direct_);
}

CiBllMain::~CiBllMain() {
    // The view is cleared first so that a late result cannot call into a panel that is gone. The
    // listener is then detached, and only after that are tasks cancelled.
    view_.store(nullptr);
    pool_->SetNotifyListener(nullptr);
    pool_->CancelAll(true);
}

void CiBllMain::SetNotifyTargets(std::shared_ptr<IImgResultListener> results,
                                 std::shared_ptr<ITaskPoolListener> pool) {
    std::lock_guard<std::mutex> guard(notifyLock_);
    resultTarget_ = std::move(results);
    poolTarget_ = std::move(pool);
    // Only the pool is told here. The result target is just stored, and ResultTargetLocked hands
    // it out when asked, falling back to the direct sink.
    pool_->SetNotifyListener(PoolTargetLocked());
}

std::shared_ptr<IImgResultListener> CiBllMain::ResultTargetLocked() const {
    if (resultTarget_)
        return resultTarget_;
    return direct_;
}

std::shared_ptr<ITaskPoolListener> CiBllMain::PoolTargetLocked() const {
    if (poolTarget_)
        return poolTarget_;
    return direct_;
}

void CiBllMain::SetTaskMonitorFactory(MonitorFactory factory) {
    std::lock_guard<std::mutex> guard(notifyLock_);
    monitorFactory_ = std::move(factory);
}

// --- the list ----------------------------------------------------------------------------

bool CiBllMain::AddFile(const std::string& path, std::string& reason) {
    reason.clear();
    // Checks run from cheapest to dearest: extension, then presence, then the analysis, which
    // opens the file.
    if (!IsSupportedImage(readable_, path)) {
        reason = kReasonUnsupported;
        return false;
    }
    if (rows_.Contains(path)) {
        reason = kReasonDuplicate;
        return false;
    }
    CImgTaskResult info;
    info.sourcePath = path;
    if (CImgAnalyzeTask().Run(info) != 0) {
        reason = kReasonParseFailed;
        return false;
    }
    CiImageItem row;
    row.path = path;
    row.name = FileNameOf(path);
    row.sizeText = info.sizeText;
    row.width = info.width;
    row.height = info.height;
    row.dimensionText = info.dimensionText;
    row.ext = ExtensionOf(path);
    // Contains and Append take the lock separately, so another thread can add the same path in
    // between. That case is reported as a duplicate too.
    if (!rows_.Append(std::move(row))) {
        reason = kReasonDuplicate;
        return false;
    }
    if (ICiBllView* view = View())
        view->OnFileListChanged();
    return true;
}

bool CiBllMain::LoadFiles(ILoadingFilePart& part, const std::vector<std::string>& paths) {
    part.ClearFailedFiles();
    part.loadedCount.store(0);
    part.loading.store(1);
    // Cancellation is checked only between paths, so a file already under analysis finishes.
    // Example: with three paths and a cancel during the second, loadedCount ends at 2.
    for (std::size_t i = 0; i < paths.size() && part.cancelRequested.load() == 0; ++i) {
        part.currentIndex.store(static_cast<std::int32_t>(i));
        part.SetCurrentName(FileNameOf(paths[i]));
        std::string reason;
        if (!AddFile(paths[i], reason))
            part.AddFailedFile(reason, paths[i]);
        part.loadedCount.store(static_cast<std::int32_t>(i + 1));
    }
    part.loading.store(0);
    // Rows from earlier runs count, so this can be true even when every path here was refused.
    return rows_.Size() > 0;
}

bool CiBllMain::RemoveRow(const std::string& path) {
    // The task is cancelled before the row goes, so its result finds no row. The reason is
    // forgotten only when a row was actually removed.
    CancelRow(path);
    if (!rows_.Remove(path))
        return false;
    ForgetReason(path);
    return true;
}

bool CiBllMain::ClearRows() {
    if (IsRunning())
        return false;
    // Rows started one by one may still convert: their results would find no row.
    for (const std::string& key : pool_->Keys())
        if (key.find(kConvertKeyPrefix) != std::string::npos)
            pool_->CancelByKey(key);
    rows_.Clear();
    return true;
}

// --- the window --------------------------------------------------------------------------

bool CiBllMain::OnMainClose() {
    // The wait decision and closing_ are set under batchLock_, so the end-of-batch check sees
    // closing_ consistently.
    bool wait = false;
    {
        std::lock_guard<std::recursive_mutex> batch(batchLock_);
        wait = pool_->RunningWorkers() > 0 || HasConvertTasks();
        closing_ = wait;
    }
    if (!wait) {
        Save();
        return true;
    }
    // Never join here: a worker may be waiting for this thread to take its result.
    for (const std::string& key : pool_->Keys())
        if (key.find(kConvertKeyPrefix) != std::string::npos)
            pool_->CancelByKey(key);
    if (ICiBllView* view = View())
        view->ShowBusyMask();
    return false;
}

bool CiBllMain::OnLeaveModule() {
    if (IsRunning())
        return false;
    Save();
    return true;
}

void CiBllMain::Save() {
    options_.SaveImageOptions();
    // Runs after the options are written, so a failure to clean does not delay saving.
    CleanMagickTemp(ImageCacheFolder().string());
}

} // namespace pictavo
