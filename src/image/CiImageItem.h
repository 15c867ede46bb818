#pragma once
// One row of the image module's list, and the list itself: rows are added by the loading
// worker and changed by whoever handles conversion results, so every access goes through the
// list's lock and callers get copies. A copy shares the row's progress cell.
#include "image/ImgError.h"
#include "image/ImgTasks.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

// `state`
inline constexpr int kRowPending = -2;
inline constexpr int kRowConverting = -1;
inline constexpr int kRowConvertingAlt = -3;  // shown like -1; not used by this controller
inline constexpr int kRowFailed = 0;
inline constexpr int kRowDone = 1;
// `action`: the row button shown
inline constexpr int kRowActionStart = 1;
inline constexpr int kRowActionCancel = 0;
inline constexpr int kRowActionRerun = -1;

// How the row's last run in a batch ended.
enum class CiRowOutcome { None, Succeeded, Failed, Cancelled };

struct CiImageItem {
    std::string path;           // the source, full path; the row's key
    std::string name;           // file name
    std::string sizeText;       // "1.50KB", from the analysis
    unsigned width = 0;
    unsigned height = 0;
    std::string dimensionText;  // "%d*%d"
    ProgressCell progress = std::make_shared<std::atomic<int>>(0);  // shared with the row's task
    int state = kRowPending;
    int action = kRowActionStart;
    std::uint64_t resultSize = 0;  // bytes of targetPath after a success
    std::string targetPath;        // written by the last conversion
    int errorCode = 0;             // the result's status after a failure
    std::string errorText;
    std::string ext;               // source extension, resolves "keepfmt"

    ImgError engineError = ImgError::None;  // the engine's code behind errorText
    bool inBatch = false;                   // queued by the running batch
    CiRowOutcome outcome = CiRowOutcome::None;
};

class CiImageList {
public:
    // Appends unless a row with that path exists.
    bool Append(CiImageItem row);
    bool Contains(const std::string& path) const;
    std::optional<CiImageItem> Find(const std::string& path) const;
    std::vector<CiImageItem> Snapshot() const;
    std::size_t Size() const;
    bool Remove(const std::string& path);
    void Clear();

    // Runs `change` on the row under the lock; false when there is no such row.
    template <class Change>
    bool Update(const std::string& path, Change&& change) {
        std::lock_guard<std::mutex> guard(lock_);
        for (CiImageItem& row : rows_) {
            if (row.path == path) {
                change(row);
                return true;
            }
        }
        return false;
    }
    // Runs `visit` on every row, in list order, under the lock.
    template <class Visit>
    void ForEach(Visit&& visit) {
        std::lock_guard<std::mutex> guard(lock_);
        for (CiImageItem& row : rows_)
            visit(row);
    }
    template <class Visit>
    void ForEach(Visit&& visit) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const CiImageItem& row : rows_)
            visit(row);
    }

private:
    mutable std::mutex lock_;
    std::vector<CiImageItem> rows_;
};

} // namespace pictavo
