#pragma once
// The tally of one batch and what the end of the batch shows.
#include "framework/MissionFileItem.h"
#include "framework/ReasonMap.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

inline constexpr const char* kReasonUserCancelled = "用户取消";
inline constexpr const char* kTextExportSucceeded = "导出成功";
inline constexpr const char* kTextConfirm = "确认";
inline constexpr const char* kTextCancelButton = "取消";
inline constexpr const char* kTextGoToOutput = "前往导出文件夹";
inline constexpr const char* kTextOk = "确定";
inline constexpr const char* kTextExportFailed = "导出失败，失败原因如下";
// The mixed summary; each %d takes the next count (succeeded, failed, cancelled).
inline constexpr const char* kTextExportSome = "导出完成！成功%d个，失败%d个，失败原因如下";
inline constexpr const char* kTextExportSomeCancelled = "导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下";
inline constexpr const char* kTextOutputMissing = "文件不存在：文件可能被删除/重命名/被移动到其他路径";

class BatchResults {
public:
    struct Counts {
        ReasonMap reasons;
        std::int32_t succeeded = 0;
        std::int32_t failed = 0;
        std::int32_t cancelled = 0;
    };

    void AddSucceeded(const std::string& path);
    void AddFailed(const std::string& path, const std::string& reason);
    void AddCancelled(const std::string& path); // under "用户取消"
    // By the item's result: 0 succeeded, 1 failed with its error text, 2 cancelled; 3 ignored.
    void Add(const CFileItemBase& item);
    void Clear();
    Counts Snapshot() const;

private:
    mutable std::mutex lock_;
    Counts counts_;
};

enum class BatchOutcome {
    Nothing,   // nothing is shown (all cancelled, or nothing ran)
    Succeeded, // the tip "导出成功" with 确认/取消; 确认 reveals the first result
    Mixed,     // failed-files dialog form 2; OK ("前往导出文件夹") reveals the first result
    Failed,    // failed-files dialog form 1 ("导出失败，失败原因如下")
};

struct BatchSummary {
    BatchOutcome outcome = BatchOutcome::Nothing;
    int dialogForm = -1;  // SDlgErrorResult form for Mixed (2) and Failed (1)
    std::string message;  // tip text or dialog message
    ReasonMap reasons;    // the groups the dialog lists
    bool offerReveal = false;
};

BatchSummary SummarizeBatch(const BatchResults::Counts& counts);

// The first item, in list order, with errorCode 0 and an output that still exists. Empty:
// show the toast kTextOutputMissing.
// `text` with each "%d" replaced by the next of `counts`.
std::string FillCounts(std::string text, std::initializer_list<std::int64_t> counts);

std::optional<std::string> FindFirstResult(const std::vector<const CFileItemBase*>& items);

} // namespace pictavo
