#pragma once
// The loading run of file intake: LoadFiles runs on a worker while the UI thread reads the
// progress fields. A panel implements ILoadingFilePart; the PDF panels' LoadFiles is
// LoadFilesInto over their list.
#include "framework/FileList.h"
#include "framework/ReasonMap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pictavo {

inline constexpr const char* kTextImportFailed = "%d 个文件导入失败，请检查失败原因";
// The message of the failed-files dialog after adding files: kTextImportFailed filled.
std::string ImportFailedMessage(std::size_t refusedCount);

class ILoadingFilePart {
public:
    virtual ~ILoadingFilePart() = default;

    // Runs on the loading worker.
    virtual void LoadFiles(std::vector<std::string> paths) = 0;
    // Appends the path under the reason.
    void AddFailedFile(const std::string& reason, const std::string& path);

    std::atomic<std::int32_t> loadedCount{0};     // paths processed in this run
    std::atomic<std::int32_t> currentIndex{0};    // index of the path being processed
    std::atomic<std::int32_t> totalCount{0};      // written by the loading dialog
    std::atomic<std::int32_t> cancelRequested{0}; // 1 stops the run after the current path
    std::atomic<std::int32_t> loading{0};         // 1 while a run is in progress

    void SetCurrentName(const std::string& name);
    std::string CurrentName() const;
    // Copy of the refused paths of the last run, by reason.
    ReasonMap FailedFiles() const;
    void ClearFailedFiles();

private:
    mutable std::mutex mutex_;
    std::string currentName_;
    ReasonMap failedFiles_;
};

// One loading run: clears the failures, then for each path in order takes it into `list`
// (extension test, duplicates, the module's check), records refusals, calls `onAdded` after
// each accepted path, and stops early when cancelRequested is set. Answers whether the list
// holds at least one item afterwards (the module code vs -1 of WM_LOAD_FILES_DONE).
bool LoadFilesInto(ILoadingFilePart& part, const std::vector<std::string>& paths, CFileList& list,
                   const std::function<void()>& onAdded = {});

} // namespace pictavo
