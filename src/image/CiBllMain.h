#pragma once
// The image module's controller: the list of pictures, the options, and the batch that runs
// their conversions on the keyed task pool. The panel (or the command line) drives it and
// hears from it through ICiBllView; dialogs and tips stay with the caller, which gets the
// decisions as data.
//
// Threads: loading runs on the loading worker; starting, cancelling and the options belong to
// one controlling thread. Results and the pool's notices come through the notify targets: the
// window sends 1227 and posts 1956/1957 to itself and calls HandleResult / HandlePoolMessage
// on its own thread; without targets they are handled at once on the pool's worker (command
// line, tests). The list is locked on every access either way.
#include "ui/settings/GlobalSetting.h"
#include "framework/BatchResults.h"
#include "framework/FileListLoading.h"
#include "framework/Naming.h"
#include "framework/ReasonMap.h"
#include "image/CiImageItem.h"
#include "image/FileArgCmps.h"
#include "image/ImgTasks.h"
#include "image/TaskPool.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pictavo {

inline constexpr const char* kReasonParseFailed = "解析失败";
inline constexpr const char* kReasonCompressFailed = "文件压缩失败";
inline constexpr const char* kTextTargetSizeZero = "输出大小不能小于0，请重新输入";
inline constexpr const char* kTextOutputFolderMissing = "该输出目录不存在！";
inline constexpr const char* kTextFinishFirst = "请在转换完成后再执行此操作。";
inline constexpr const char* kTextNoTasks = "无转换任务";
inline constexpr const char* kTextBatchIdle = "批量压缩";
inline constexpr const char* kTextBatchRunning = "取消压缩";
// Pool keys of conversions are this prefix + the source path.
inline constexpr const char* kConvertKeyPrefix = "convert|";

struct CiBatchEnd {
    BatchResults::Counts counts;  // the batch's rows by outcome, with the failed-files map
    BatchSummary summary;         // what to show; SummarizeBatch of the counts
};

// What the controller tells its panel. Every call has a default that does nothing. Row results
// and the batch end come on the thread that handles 1227 and 1956 (see above).
class ICiBllView {
public:
    virtual ~ICiBllView() = default;
    // Loading added a row (WM_FILE_LIST_CHANGED); on the loading worker.
    virtual void OnFileListChanged() {}
    // A start replaced the custom output folder, stored already (WM_OUTPUT_DIR_CHANGED).
    virtual void OnOutputDirChanged(const std::string& /*folder*/) {}
    virtual void ShowBusyMask() {}
    virtual void HideBusyMask() {}
    // A row took a conversion result (a copy of the row afterwards).
    virtual void OnRowResult(const CiImageItem& /*row*/) {}
    // The batch has ended: the start button reads "批量压缩" again; show `end.summary`. Once
    // per batch.
    virtual void OnBatchEnded(const CiBatchEnd& /*end*/) {}
    // Closing was asked during the batch, which has now ended; the options are saved.
    virtual void OnClosePermitted() {}
};

enum class CiStartStatus {
    Started,
    EmptyList,        // nothing to do
    AlreadyRunning,   // the batch runs: the button cancels instead
    FolderRefused,    // the output-folder check was answered with cancel
    TargetSizeZero,   // tip kTextTargetSizeZero
    FolderMissing,    // tip kTextOutputFolderMissing
    NoSuchRow,
    RowBusy,          // the row's previous task has not finished yet
};

struct CiStartResult {
    CiStartStatus status = CiStartStatus::EmptyList;
    std::string newOutputDir;  // non-empty: the check chose this folder (stored, announced)
    bool started() const { return status == CiStartStatus::Started; }
};

// The tip a refused start shows ("提示" with "确定"), or null when it shows none.
const char* StartTipText(CiStartStatus status);

class CiBllMain {
public:
    // The process's controller over the module's settings file and the global settings;
    // created on first use, never destroyed.
    static CiBllMain& Instance();

    // Opens (creating when missing) the settings file and loads the options once.
    CiBllMain(const std::filesystem::path& settingsPath, GlobalSetting& global,
              int workerLimit = DefaultImageWorkerLimit());
    // Cancels every task and waits for the workers.
    ~CiBllMain();
    CiBllMain(const CiBllMain&) = delete;
    CiBllMain& operator=(const CiBllMain&) = delete;

    // The panel it reports to (null: nobody). Register before work starts.
    void SetView(ICiBllView* view) { view_.store(view); }
    // Where task results and pool notices go; null for either: handled at once on the worker.
    void SetNotifyTargets(std::shared_ptr<IImgResultListener> results, std::shared_ptr<ITaskPoolListener> pool);
    // One more observer of every task queued from now on, made per source path (stage 100).
    using MonitorFactory = std::function<std::shared_ptr<IMonitorProgress>(const std::string& sourcePath)>;
    void SetTaskMonitorFactory(MonitorFactory factory);

    CiFileArgCmps& Options() { return options_; }
    CTaskPool& Pool() { return *pool_; }

    // --- the list ---
    // One path of a loading run: false with `reason` set when refused ("不支持该文件格式",
    // "已存在重复文件", "解析失败").
    bool AddFile(const std::string& path, std::string& reason);
    // The loading run over `paths` (loading worker): the loading fields, refusals into the
    // part's failed files, OnFileListChanged per row. True when the list has rows afterwards.
    bool LoadFiles(ILoadingFilePart& part, const std::vector<std::string>& paths);
    std::vector<CiImageItem> Rows() const { return rows_.Snapshot(); }
    std::optional<CiImageItem> Row(const std::string& path) const { return rows_.Find(path); }
    std::size_t RowCount() const { return rows_.Size(); }
    // Cancels the row's task and drops the row.
    bool RemoveRow(const std::string& path);
    // Drops every row; refused (false) while a batch runs (tip kTextFinishFirst).
    bool ClearRows();

    // --- the batch ---
    // The start button while no batch runs.
    CiStartResult StartBatch(SUIShareCustom& ask);
    // The row button with action 1 or -1: the folder checks, then the row is queued with the
    // current options (into the running batch when there is one).
    CiStartResult StartRow(const std::string& path, SUIShareCustom& ask);
    // The row button with action 0. True when the row's task was in the pool (the panel shows
    // its short busy mask); the cancelled result arrives like any other.
    bool CancelRow(const std::string& path);
    // The start button while the batch runs: busy mask, every conversion cancelled.
    void CancelBatch();
    // Runs the batch again when the current one ends, asking `ask` about the folder then.
    void RequestRestart(SUIShareCustom& ask);

    bool IsRunning() const;
    bool HasConvertTasks() const;

    // Message 1227: a result for one row. Answers whether a row took it.
    bool HandleResult(std::unique_ptr<CImgTaskResult> result);
    // Messages 1956 (the batch may be over) and 1957 (memory goes back to the system).
    void HandlePoolMessage(int message);

    struct OverallProgress {
        int percent = 0;
        int finished = 0;
        int total = 0;
        std::string text;  // "无转换任务" or "%d%% %d/%d"
    };
    // Message 1133: the rows started (not pending), and with any of them the pending rows
    // too, counted as waiting.
    OverallProgress Progress() const;
    // The failed-files map of the current batch.
    ReasonMap FailedFiles() const;
    // The first row, in list order, that did not fail and whose output exists; empty: show
    // the toast kTextOutputMissing.
    std::optional<std::string> FirstResultToReveal() const;

    // --- the window ---
    // True when the window may close now (options saved); else closing waits for the batch
    // end: tasks are cancelled without waiting (a worker may be inside the result message).
    bool OnMainClose();
    // False while a batch runs (tip kTextFinishFirst); else saves.
    bool OnLeaveModule();
    // Writes the options and removes the imaging library's leftovers from the cache folder.
    void Save();

private:
    class DirectSink;

    struct Queued {
        std::string path;
        ProgressCell progress;
    };

    ICiBllView* View() const { return view_.load(); }
    // The targets in use: the ones set, else the direct sink. Call with notifyLock_ held.
    std::shared_ptr<IImgResultListener> ResultTargetLocked() const;
    std::shared_ptr<ITaskPoolListener> PoolTargetLocked() const;
    // The output-folder check (steps that may ask); a replacement folder is stored and announced.
    CiStartResult CheckFolder(SUIShareCustom& ask);
    // The custom output folder exists or could be made (always true beside the sources).
    bool CreateOutputFolder();
    // Resets the row's progress, result and error for a run: converting, action cancel.
    static void PrepareRow(CiImageItem& row, bool inBatch);
    void Queue(const std::vector<Queued>& rows, const CiConvertArgs& args);
    void RecordReason(const std::string& path, const char* reason);
    static const char* FailureReason(const CImgTaskResult& result);
    void ForgetReason(const std::string& path);
    void EndOfBatch();
    CiBatchEnd TallyBatch() const;

    CiFileArgCmps options_;
    GlobalSetting& global_;
    std::set<std::string> readable_;
    CiImageList rows_;

    mutable std::mutex failedLock_;
    ReasonMap failed_;

    // Held while a batch is queued and while its end is decided, so a worker leaving between
    // two queued rows cannot end a batch that is still being started.
    mutable std::recursive_mutex batchLock_;
    bool running_ = false;
    bool closing_ = false;
    bool restart_ = false;
    SUIShareCustom* restartAsk_ = nullptr;

    std::atomic<ICiBllView*> view_{nullptr};
    std::shared_ptr<DirectSink> direct_;
    mutable std::mutex notifyLock_;
    std::shared_ptr<IImgResultListener> resultTarget_;
    std::shared_ptr<ITaskPoolListener> poolTarget_;
    MonitorFactory monitorFactory_;

    // Last member: destroyed first, after its workers are joined.
    std::unique_ptr<CTaskPool> pool_;
};

// The panel's start-up step: creates the image cache folder (data folder/module-image/cache),
// prepares the imaging library with it and removes its leftovers. Answers the folder.
std::string InitImageModule(const std::string& programPath);
// data folder/module-image/cache
std::filesystem::path ImageCacheFolder();

} // namespace pictavo
