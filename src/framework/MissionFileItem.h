#pragma once
// The per-file task record shared by the conversion modules. A module's item derives from
// CFileItemBase and adds its own fields.
//
// Threads: the worker writes the item it converts while the UI thread reads it. `status`,
// `phase`, `progress`, `errorCode` and `result` are atomics. `errorText` and `outputPath`
// are strings: write and read them only while holding `lock` (the helpers below do).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pictavo {

// `status`
inline constexpr std::int32_t kStatusWaiting = 0;
inline constexpr std::int32_t kStatusConverting = 1;
inline constexpr std::int32_t kStatusSucceeded = 2;
inline constexpr std::int32_t kStatusFailed = 3;
// `phase`
inline constexpr std::int32_t kPhaseIdle = 0;    // not queued
inline constexpr std::int32_t kPhaseQueued = 1;  // queued or running
inline constexpr std::int32_t kPhaseFinished = 2;
// `result`
inline constexpr std::int32_t kResultSuccess = 0;
inline constexpr std::int32_t kResultFailure = 1;
inline constexpr std::int32_t kResultCancelled = 2;
inline constexpr std::int32_t kResultNotRun = 3;

class CMissionManager;

class CFileItemBase {
public:
    // Fills the fields derived from the path (title, names, size); nothing is opened.
    explicit CFileItemBase(const std::string& path);
    virtual ~CFileItemBase() = default;
    CFileItemBase(const CFileItemBase&) = delete;
    CFileItemBase& operator=(const CFileItemBase&) = delete;

    std::string title;      // file name without extension
    std::string fileName;   // file name with extension
    std::string sourcePath; // full path of the source
    std::string sizeText;   // FormatFileSize(fileSize)
    std::string extension;  // extension of the source, without the dot
    std::string outputPath; // guarded by `lock`; empty while not converted
    std::atomic<std::int32_t> status{kStatusWaiting};
    std::atomic<std::int32_t> phase{kPhaseIdle};
    std::int64_t fileSize = 0;
    // The file the path named when it was listed (a link followed): a run reads only that one.
    std::uint64_t sourceDevice = 0;
    std::uint64_t sourceInode = 0;
    std::atomic<double> progress{0.0}; // percent, 0 to 100
    mutable std::mutex lock;
    std::atomic<std::int32_t> errorCode{0};
    std::string errorText; // guarded by `lock`; message for the user
    std::atomic<std::int32_t> result{kResultNotRun};

    // Whether `fd` reads the file that was listed (or nothing was known of it then).
    bool IsListedFile(int fd) const;

    // Status, phase and progress read together under `lock`, for a list row.
    struct State {
        std::int32_t status;
        std::int32_t phase;
        double progress;
    };
    State ReadState() const;

    void SetError(std::int32_t code, const std::string& text);
    void ClearError();
    std::string ErrorText() const;
    void SetOutputPath(const std::string& path);
    std::string OutputPath() const;

    // The reset before an item is (re)started: phase 0, status 0, progress 0, result 3,
    // no error; then OnReset() for the module's own fields.
    void ResetForStart();
    // Back to a waiting item after a cancelled run: no error, no output, status, phase and
    // progress 0.
    void ReturnToWaiting();

    // True while a mission of a manager refers to this item (queued or running). Such an
    // item must not be released.
    bool InUse() const { return missionRefs_.load() > 0; }

protected:
    // Module fields that a start resets too (e.g. a size column back to "--").
    virtual void OnReset() {}

private:
    friend class CMissionManager;
    std::atomic<int> missionRefs_{0};
};

} // namespace pictavo
