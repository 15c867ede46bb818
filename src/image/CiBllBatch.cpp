// The controller's batch: starting and cancelling rows, their results, the overall progress
// and the end of the batch.
#include "image/CiBllMain.h"

#include "framework/MissionController.h"
#include "image/ImageOptions.h"
#include "image/ImgConvert.h"

#include <cstdio>
#include <filesystem>
#include <set>

namespace pictavo {

namespace {

// True for any key that holds the prefix anywhere, which includes each key ConvertKey makes.
bool IsConvertKey(const std::string& key) {
    return key.find(kConvertKeyPrefix) != std::string::npos;
}

// One pool key per source path: StartRow refuses a path whose key is still in the pool, so a file
// is never converted twice at once.
std::string ConvertKey(const std::string& path) {
    return kConvertKeyPrefix + path;
}

} // namespace

// Only these two refusals have a tip; every other status gives null.
const char* StartTipText(CiStartStatus status) {
    switch (status) {
    case CiStartStatus::TargetSizeZero: return kTextTargetSizeZero;
    case CiStartStatus::FolderMissing: return kTextOutputFolderMissing;
    default: return nullptr;
    }
}

// batchLock_ is recursive, so this may also be called by a thread that already holds it.
bool CiBllMain::IsRunning() const {
    std::lock_guard<std::recursive_mutex> batch(batchLock_);
    return running_;
}

bool CiBllMain::HasConvertTasks() const {
    for (const std::string& key : pool_->Keys())
        if (IsConvertKey(key))
            return true;
    return false;
}

// --- starting ----------------------------------------------------------------------------

CiStartResult CiBllMain::CheckFolder(SUIShareCustom& ask) {
    // A nonzero outputType is passed on as 1. PrepareOutputFolder may ask the user through `ask`.
    // A new folder chosen there is stored in the options and told to the view before returning, so
    // the convert arguments made afterwards use it.
    const CiImageOptions& options = options_.Working();
    OutputFolderChoice choice;
    choice.outputType = options.outputType != 0 ? 1 : 0;
    choice.outputDir = options.dir;
    choice.doneCreatDir = global_.doneCreatDir.load();
    const StartOutcome outcome = PrepareOutputFolder(choice, ask);
    CiStartResult result;
    if (!outcome.started) {
        result.status = CiStartStatus::FolderRefused;
        return result;
    }
    result.status = CiStartStatus::Started;
    if (!outcome.newOutputDir.empty()) {
        result.newOutputDir = outcome.newOutputDir;
        options_.SetDir(outcome.newOutputDir);
        if (ICiBllView* view = View())
            view->OnOutputDirChanged(outcome.newOutputDir);
    }
    return result;
}

bool CiBllMain::CreateOutputFolder() {
    const CiImageOptions& options = options_.Working();
    // Output type 0 needs no folder to be made; otherwise the whole tree of dir is created, and
    // false comes back when that fails.
    return options.outputType == 0 || CreateFolderTree(options.dir);
}

void CiBllMain::PrepareRow(CiImageItem& row, bool inBatch) {
    row.inBatch = inBatch;
    // A new cell rather than a reset of the old one: a task still holding the previous cell cannot
    // move this run's progress.
    row.progress = std::make_shared<std::atomic<int>>(0);
    row.state = kRowConverting;
    row.action = kRowActionCancel;
    row.resultSize = 0;
    row.targetPath.clear();
    row.errorCode = 0;
    row.errorText.clear();
    row.engineError = ImgError::None;
    // Outcome None keeps the row out of TallyBatch's counts until its result arrives.
    row.outcome = CiRowOutcome::None;
}

void CiBllMain::Queue(const std::vector<Queued>& rows, const CiConvertArgs& args) {
    std::shared_ptr<IImgResultListener> results;
    MonitorFactory factory;
    {
        // The result target, pool listener and monitor factory are read together under
        // notifyLock_; tasks are added only after it is released.
        std::lock_guard<std::mutex> guard(notifyLock_);
        results = ResultTargetLocked();
        factory = monitorFactory_;
        pool_->SetNotifyListener(PoolTargetLocked());
    }
    for (const Queued& row : rows) {
        auto task = std::make_shared<CConvertTask>(results, args, row.path, row.progress);
        if (factory)
            if (auto monitor = factory(row.path))
                task->AddMonitor(100, std::move(monitor));
        pool_->AddTask(ConvertKey(row.path), std::move(task));
    }
}

// The checks run in order (already running, empty list, folder choice, zero target size, folder
// creation), and none of them marks the batch as running. running_ is set only once every check
// has passed.
CiStartResult CiBllMain::StartBatch(SUIShareCustom& ask) {
    if (IsRunning())
        return {CiStartStatus::AlreadyRunning, {}};
    if (rows_.Size() == 0)
        return {CiStartStatus::EmptyList, {}};
    CiStartResult result = CheckFolder(ask);
    if (!result.started())
        return result;
    const CiImageOptions& options = options_.Working();
    if (options.mode == kModeSize && options.fileSize <= 0) {
        result.status = CiStartStatus::TargetSizeZero;
        return result;
    }
    if (!CreateOutputFolder()) {
        result.status = CiStartStatus::FolderMissing;
        return result;
    }
    // One set of arguments is made from the current options and shared by every row of the batch.
    const CiConvertArgs args = MakeConvertArgs(options, global_.doneCreatDir.load());

    std::lock_guard<std::recursive_mutex> batch(batchLock_);
    running_ = true;
    {
        std::lock_guard<std::mutex> guard(failedLock_);
        // Reasons are cleared per batch, so the batch's summary lists only files that failed since
        // this start.
        failed_.clear();
    }
    // The pool's keys are snapshotted once while batchLock_ is held; rows whose conversion is
    // already running are found through this set.
    const std::vector<std::string> keys = pool_->Keys();
    const std::set<std::string> busy(keys.begin(), keys.end());
    std::vector<Queued> queued;
    rows_.ForEach([&](CiImageItem& row) {
        row.inBatch = true;
        // A row still converting from its own start stays as it is and counts in this batch.
        if (busy.count(ConvertKey(row.path)) != 0)
            return;
        PrepareRow(row, true);
        queued.push_back({row.path, row.progress});
    });
    Queue(queued, args);
    return result;
}

// The row joins the batch's tally only if a batch is running when it starts.
CiStartResult CiBllMain::StartRow(const std::string& path, SUIShareCustom& ask) {
    if (!rows_.Contains(path))
        return {CiStartStatus::NoSuchRow, {}};
    if (pool_->Contains(ConvertKey(path)))
        return {CiStartStatus::RowBusy, {}};
    CiStartResult result = CheckFolder(ask);
    if (!result.started())
        return result;
    if (!CreateOutputFolder()) {
        result.status = CiStartStatus::FolderMissing;
        return result;
    }
    const CiConvertArgs args = MakeConvertArgs(options_.Working(), global_.doneCreatDir.load());

    std::lock_guard<std::recursive_mutex> batch(batchLock_);
    std::vector<Queued> queued;
    rows_.Update(path, [&](CiImageItem& row) {
        PrepareRow(row, running_);
        queued.push_back({row.path, row.progress});
    });
    // Update finds nothing when the row was removed after the Contains check above.
    if (queued.empty()) {
        result.status = CiStartStatus::NoSuchRow;  // removed meanwhile
        return result;
    }
    Queue(queued, args);
    return result;
}

// While a batch runs, the request is only recorded; EndOfBatch starts the new batch once the tasks
// drain. Since its address is stored, `ask` must stay alive until then.
void CiBllMain::RequestRestart(SUIShareCustom& ask) {
    {
        std::lock_guard<std::recursive_mutex> batch(batchLock_);
        if (running_) {
            restart_ = true;
            restartAsk_ = &ask;
            return;
        }
    }
    StartBatch(ask);
}

// --- cancelling --------------------------------------------------------------------------

bool CiBllMain::CancelRow(const std::string& path) {
    return pool_->CancelByKey(ConvertKey(path));
}

// The busy mask stays up until EndOfBatch hides it, after the last cancelled task has left the
// pool.
void CiBllMain::CancelBatch() {
    if (!IsRunning())
        return;
    if (ICiBllView* view = View())
        view->ShowBusyMask();
    for (const std::string& key : pool_->Keys())
        if (IsConvertKey(key))
            pool_->CancelByKey(key);
}

// --- results -----------------------------------------------------------------------------

void CiBllMain::RecordReason(const std::string& path, const char* reason) {
    // The path is first removed from every reason's list, and lists left empty are dropped. For
    // example, a file that failed with one reason and was then cancelled ends up listed only under
    // the cancel reason. A null reason just forgets the file.
    std::lock_guard<std::mutex> guard(failedLock_);
    // The row's latest outcome is the one that counts: a re-run row is listed once.
    for (auto it = failed_.begin(); it != failed_.end();) {
        std::erase(it->second, path);
        it = it->second.empty() ? failed_.erase(it) : std::next(it);
    }
    if (reason != nullptr)
        failed_[reason].push_back(path);
}

void CiBllMain::ForgetReason(const std::string& path) {
    RecordReason(path, nullptr);
}

ReasonMap CiBllMain::FailedFiles() const {
    std::lock_guard<std::mutex> guard(failedLock_);
    return failed_;
}

// The summary groups a failed file under the engine's cause where it knows one ("图片已损坏或
// 不完整"), so that the list reads like the rows' tips; the details stay in the tips.
const char* CiBllMain::FailureReason(const CImgTaskResult& result) {
    // None, Internal and Cancelled carry no specific cause, so these fall under the generic
    // compress-failed reason.
    const bool known = result.errorCode != ImgError::None && result.errorCode != ImgError::Internal &&
                       result.errorCode != ImgError::Cancelled;
    return known ? ImgErrorLead(result.errorCode) : kReasonCompressFailed;
}

bool CiBllMain::HandleResult(std::unique_ptr<CImgTaskResult> result) {
    if (!result)
        return false;
    const bool cancelled = result->cancelled != 0;
    const bool succeeded = !cancelled && result->status == kConvertSucceeded;
    // The result file's size is read only for a success, before the row is updated.
    const std::uint64_t size = succeeded ? FileSizeOf(result->targetPath) : 0;
    CiImageItem copy;
    const bool found = rows_.Update(result->sourcePath, [&](CiImageItem& row) {
        if (cancelled) {
            // A cancelled row goes back to pending with a start button, and its previous error
            // fields are left as PrepareRow cleared them.
            row.state = kRowPending;
            row.action = kRowActionStart;
            row.resultSize = 0;
            row.outcome = CiRowOutcome::Cancelled;
        } else {
            row.state = succeeded ? kRowDone : kRowFailed;
            row.action = kRowActionRerun;
            row.targetPath = result->targetPath;
            row.resultSize = size;
            row.errorCode = succeeded ? 0 : result->status;
            row.errorText = succeeded ? std::string() : result->errorText;
            row.engineError = succeeded ? ImgError::None : result->errorCode;
            row.outcome = succeeded ? CiRowOutcome::Succeeded : CiRowOutcome::Failed;
        }
        // The copy taken inside the update is what the view receives, showing the row exactly as
        // this result left it.
        copy = row;
    });
    // A result for a row that was removed meanwhile changes nothing and records no reason.
    if (!found)
        return false;
    // A success passes null, which forgets any reason the file had from an earlier run.
    RecordReason(result->sourcePath, cancelled ? kReasonUserCancelled : succeeded ? nullptr : FailureReason(*result));
    if (ICiBllView* view = View())
        view->OnRowResult(copy);
    return true;
}

// --- progress and the end of the batch ---------------------------------------------------

CiBllMain::OverallProgress CiBllMain::Progress() const {
    // Pending rows add nothing to the sum but count in the total, and failed rows count as 100.
    // For example, one done row, one converting at 50 and one pending give total 3, sum 150, and
    // the text "50% 1/3". If every row is pending, the total is 0 and the no-tasks text is
    // returned.
    OverallProgress progress;
    long long sum = 0;
    int pending = 0;
    rows_.ForEach([&](const CiImageItem& row) {
        if (row.state == kRowPending) {
            ++pending;
            return;
        }
        ++progress.total;
        const bool converting = row.state == kRowConverting || row.state == kRowConvertingAlt;
        if (!converting)
            ++progress.finished;
        sum += row.state == kRowFailed ? 100 : row.progress->load();
    });
    if (progress.total == 0) {
        progress.text = kTextNoTasks;
        return progress;
    }
    // Pending rows beside finished ones still wait: the line does not read as all done.
    progress.total += pending;
    progress.percent = static_cast<int>(sum / progress.total);
    char text[64];
    std::snprintf(text, sizeof text, "%d%% %d/%d", progress.percent, progress.finished, progress.total);
    progress.text = text;
    return progress;
}

// Rows are checked in list order, and the first whose output still exists on disk is returned;
// failed rows are skipped.
std::optional<std::string> CiBllMain::FirstResultToReveal() const {
    for (const CiImageItem& row : rows_.Snapshot()) {
        if (row.state == kRowFailed || row.targetPath.empty())
            continue;
        std::error_code ec;
        if (std::filesystem::exists(row.targetPath, ec))
            return row.targetPath;
    }
    return std::nullopt;
}

// Only rows that took part in the batch are counted, and rows whose result has not arrived
// (outcome None) count in no group.
CiBatchEnd CiBllMain::TallyBatch() const {
    CiBatchEnd end;
    for (const CiImageItem& row : rows_.Snapshot()) {
        if (!row.inBatch)
            continue;
        switch (row.outcome) {
        case CiRowOutcome::Succeeded: ++end.counts.succeeded; break;
        case CiRowOutcome::Failed: ++end.counts.failed; break;
        case CiRowOutcome::Cancelled: ++end.counts.cancelled; break;
        case CiRowOutcome::None: break;
        }
    }
    end.counts.reasons = FailedFiles();
    end.summary = SummarizeBatch(end.counts);
    return end;
}

void CiBllMain::HandlePoolMessage(int message) {
    if (message == kMsgPoolWorkersIdle)
        EndOfBatch();
    else if (message == kMsgPoolWorkersGone)
        ReleaseImageMemory();
}

// Closing comes first, then a requested restart, then the normal end. batchLock_ is released
// before calling Save, StartBatch or the view, so none of them runs under it.
void CiBllMain::EndOfBatch() {
    std::unique_lock<std::recursive_mutex> batch(batchLock_);
    // Tasks left mean a worker is still to come and will say so again.
    if (HasConvertTasks())
        return;
    ICiBllView* view = View();
    if (closing_) {
        closing_ = false;
        running_ = false;
        batch.unlock();
        Save();
        if (view != nullptr) {
            view->HideBusyMask();
            view->OnClosePermitted();
        }
        return;
    }
    if (restart_ && restartAsk_ != nullptr) {
        SUIShareCustom& ask = *restartAsk_;
        restart_ = false;
        restartAsk_ = nullptr;
        // running_ must be false before StartBatch is called, or StartBatch would return
        // AlreadyRunning and the restart would be lost.
        running_ = false;
        batch.unlock();
        StartBatch(ask);
        return;
    }
    // Idle reported outside a batch, for example after a single row started on its own, ends
    // nothing.
    if (!running_)
        return;
    running_ = false;
    // The tally is taken while the lock is still held; the view is told afterwards.
    const CiBatchEnd end = TallyBatch();
    batch.unlock();
    if (view != nullptr) {
        view->HideBusyMask();
        view->OnBatchEnded(end);
    }
}

} // namespace pictavo
