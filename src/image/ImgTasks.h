#pragma once
// The image module's jobs over the imaging engine: reading a picture's size, converting one
// picture (load, resize, compression, save), and the pool job that does that for one list row
// and reports the result to a listener.
#include "image/ImgConvert.h"
#include "image/TaskPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pictavo {

// A conversion result goes to the listener (the window's message number).
inline constexpr int kMsgImgTaskResult = 1227;
// Folder made inside the output folder when productSubfolder is on.
inline constexpr const char* kImageProductFolder = "Korvane";

// Shared with the list row: 0..100, only grows while a task runs.
using ProgressCell = std::shared_ptr<std::atomic<int>>;
// Shared with the task's owner: set to cancel.
using CancelCell = std::shared_ptr<std::atomic<bool>>;

struct CiConvertArgs {
    std::string formatName = "JPG";  // display name of the output format; "keepfmt" keeps the source's
    int formatId = 32;
    int width = -1;                  // fixed size when width and height are both not -1
    int height = -1;
    int scalePercent = 100;          // used when width or height is -1
    int quality = 100;
    std::int64_t targetBytes = 0;    // 0: no target size
    std::string outputFolder;        // used when outputType is 2
    int outputType = 2;              // 2: into outputFolder; else beside the source
    int productSubfolder = 1;        // not 0: into the subfolder "Korvane"
    int disableOption = 1;           // not 0: metadata is dropped before the pixel work
};

// Status values of a result.
inline constexpr int kAnalyzeSucceeded = 0;
inline constexpr int kAnalyzeFailed = 1;
inline constexpr int kConvertSucceeded = 2;
inline constexpr int kConvertFailed = 3;

struct CImgTaskResult {
    virtual ~CImgTaskResult() = default;
    std::string sourcePath;
    std::string targetPath;     // the file written (conversion)
    int cancelled = 0;
    int status = kConvertFailed;
    unsigned width = 0;         // analysis
    unsigned height = 0;
    std::string sizeText;       // "1.50KB" (analysis)
    std::string dimensionText;  // "%d*%d" (analysis)
    std::string errorText;
    ImgError errorCode = ImgError::None;  // the engine's code behind errorText
};

// Receives conversion results. Called on the pool's worker thread; returns once the result
// is handled (the window sends message 1227 and waits, the command line handles it at once).
class IImgResultListener {
public:
    virtual ~IImgResultListener() = default;
    virtual void OnImgTaskResult(std::unique_ptr<CImgTaskResult> result) = 0;
};

// Turns one engine stage's progress into a share of the row's 0..100.
class CCMNProgress : public IMonitorProgress {
public:
    CCMNProgress(ProgressCell progress, CancelCell cancel, int stage, const std::string& tag, int base = 0,
                 int span = 100, bool matchTag = true);
    bool Progress(const char* tag, std::int64_t done, std::int64_t total) override;
    int StageId() const override { return stage_; }
    bool IsCancelled() const override;

private:
    int base_;
    int span_;
    ProgressCell progress_;
    CancelCell cancel_;
    int stage_;
    std::string tag_;  // first five characters
    bool matchTag_;
};

// A byte count as every list of the program shows it (FormatFileSize: "1.5 KB").
std::string AnalysisSizeText(std::uint64_t bytes);

class CImgAnalyzeTask {
public:
    virtual ~CImgAnalyzeTask() = default;
    // Fills size, dimensions and their texts of result.sourcePath without decoding pixels, in
    // a worker. 0 on success (status 0), 2 on failure (status 1, errorText set).
    virtual int Run(CImgTaskResult& result);
    // The same, read in this process.
    int RunHere(CImgTaskResult& result);
};

class CImgConvertTask {
public:
    CImgConvertTask(std::shared_ptr<IImgResultListener> listener, CiConvertArgs args, ProgressCell progress);
    virtual ~CImgConvertTask() = default;
    // Converts result.sourcePath into result.targetPath (the name written is stored back); the
    // outcome is in the result. Nothing of it stays when the task fails or is cancelled.
    // Runs in a worker. Returns true.
    virtual bool Run(CImgTaskResult& result);
    // The same in this process (the worker's side).
    bool RunHere(CImgTaskResult& result);
    // Asks a running conversion to stop; the progress shows 100.
    virtual void Cancel();
    // One more observer of the engine's progress (stage ids from 100 up; the five stages of
    // the row's progress use 0 to 4). Add before the task runs.
    void AddMonitor(int stageId, std::shared_ptr<IMonitorProgress> monitor);

    const CiConvertArgs& Args() const { return args_; }
    const ProgressCell& Progress() const { return progress_; }
    const CancelCell& CancelFlag() const { return cancel_; }
    const std::vector<std::pair<int, std::shared_ptr<IMonitorProgress>>>& ExtraMonitors() const
    {
        return extraMonitors_;
    }
    bool NextFreeName() const { return nextFreeName_; }
    void SetNextFreeName(bool next) { nextFreeName_ = next; }

protected:
    std::shared_ptr<IImgResultListener> listener_;
    CiConvertArgs args_;
    ProgressCell progress_;
    std::atomic<bool> running_{false};
    CancelCell cancel_;
    std::vector<std::pair<int, std::shared_ptr<IMonitorProgress>>> extraMonitors_;
    // false: the caller reserved result.targetPath (an empty file) and the result replaces it;
    // true: nothing was reserved and the result takes the first free name of its series.
    bool nextFreeName_ = false;
};

// The pool job for one picture.
class CConvertTask : public CImgConvertTask, public ITask {
public:
    // A "keepfmt" format is resolved from the source's extension here.
    CConvertTask(std::shared_ptr<IImgResultListener> listener, CiConvertArgs args, std::string sourcePath,
                 ProgressCell progress);

    // Reserves the output, converts, and hands the result to the listener.
    void Execute() override;
    // A task that has not started hands over a cancelled result itself; a running one
    // reports its own cancelled result.
    void OnCancel() override;
    int Kind() const override { return 1; }

    const std::string& SourcePath() const { return sourcePath_; }
    const std::string& TargetPath() const { return targetPath_; }

private:
    void Deliver(std::unique_ptr<CImgTaskResult> result);

    std::string sourcePath_;
    std::string targetPath_;
    std::atomic<bool> claimed_{false};  // whoever sets it first (Execute or OnCancel) reports
};

// Chooses the output file of `sourcePath` under `args` (see OutputPathFor) and makes its
// folder. Empty on failure, with the reason in `error`.
std::string ChooseOutputPath(const CiConvertArgs& args, const std::string& sourcePath, std::string& error);
// The task's output: folder by outputType/productSubfolder, the source's title, the format's
// extension; "_0", "_1"... are added while a name is taken. Nothing is created here: the
// finished picture is linked to the first name of that series still free when it is complete
// (a partial picture never appears, and no existing file is ever overwritten).
std::string OutputPathFor(CConvertTask& task, std::string& error);

// "keepfmt": the source's extension picks BMP, PNG, or JPG for everything else.
void ResolveKeepFormat(CiConvertArgs& args, const std::string& sourcePath);

} // namespace pictavo
