/*
 * Implements the loading run and the panel's locked accessors: the failure map and the current
 * file name sit behind one mutex, so the UI thread can copy them while LoadFilesInto writes them
 * on the worker. The progress counters are atomics that are read without the lock.
 */
#include "framework/FileListLoading.h"

#include "framework/BatchResults.h"
#include "framework/Naming.h"

namespace pictavo {

std::string ImportFailedMessage(std::size_t refusedCount)
{
    // The one count fills the message's %d and is passed as a signed 64-bit value.
    return FillCounts(kTextImportFailed, {static_cast<std::int64_t>(refusedCount)});
}

void ILoadingFilePart::AddFailedFile(const std::string& reason, const std::string& path)
{
    std::lock_guard<std::mutex> guard(mutex_);
    failedFiles_[reason].push_back(path);
}

void ILoadingFilePart::SetCurrentName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(mutex_);
    currentName_ = name;
}

std::string ILoadingFilePart::CurrentName() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return currentName_;
}

ReasonMap ILoadingFilePart::FailedFiles() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy, so the caller can walk it after the lock is released while the worker keeps
    // appending.
    return failedFiles_;
}

void ILoadingFilePart::ClearFailedFiles()
{
    std::lock_guard<std::mutex> guard(mutex_);
    failedFiles_.clear();
}

bool LoadFilesInto(ILoadingFilePart& part, const std::vector<std::string>& paths, CFileList& list,
                   const std::function<void()>& onAdded)
{
    part.ClearFailedFiles();
    part.loadedCount.store(0);
    // The resets come before `loading` is raised, so a reader that sees a run in progress never
    // sees the previous run's failures or count.
    part.loading.store(1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        part.currentIndex.store(static_cast<std::int32_t>(i));
        part.SetCurrentName(FileNameOf(path));
        Rejection rejection;
        if (list.Intake(path, rejection)) {
            if (onAdded)
                onAdded();
        } else {
            part.AddFailedFile(rejection.reason, path);
        }
        // Stored as i + 1 once the path is handled: for 3 paths it reads 1, 2, 3, and a cancel
        // seen at the second path leaves it at 2.
        part.loadedCount.store(static_cast<std::int32_t>(i + 1));
        if (part.cancelRequested.load())
            break;
    }
    // Taken before `loading` drops to 0; items already in the list before this run count too.
    const bool listed = !list.Empty();
    part.loading.store(0);
    return listed;
}

} // namespace pictavo
