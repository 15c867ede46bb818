#pragma once
// Missions: the work of one file item, run by a module's manager on its worker.
#include "framework/MissionFileItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pictavo {

// Error text of a cancelled mission while it winds down (stored untranslated).
inline constexpr const char* kTextUserStopped = "用户停止";
// What a conversion run reports when it was told to quit half-way.
inline constexpr const char* kTextUserQuit = "用户退出";
inline constexpr std::int32_t kErrorUserStopped = -1;

class IMission {
public:
    virtual ~IMission() = default;
    // Converts the item's file on the worker thread. The value is not used by the manager.
    virtual int Run() = 0;
    // Asks a running mission to stop; called on a manager caller's thread with the manager
    // locked. Returns false when the item had already succeeded (it is left alone).
    virtual bool Cancel() = 0;
    // The item this mission is bound to; it outlives the mission.
    virtual CFileItemBase& Item() const = 0;
};

// The common part of the modules' missions: the cancel rule, the two callbacks that write
// into the item, and the reconciliation at the end of Run.
class CMissionBase : public IMission {
public:
    explicit CMissionBase(CFileItemBase& item) : item_(item) {}

    CFileItemBase& Item() const override { return item_; }
    // Unless the item has succeeded: marks the mission cancelled, sets the item's phase and
    // status to 0, the error to (-1, "用户停止"), clears outputPath and calls OnCancel().
    bool Cancel() override;

    bool IsCancelled() const { return cancelled_.load(); }
    // Copy of the item's error text after a failed run.
    std::string LastError() const;

protected:
    // Sets the converter's own cancel flag. Called under the mission mutex; keep it short.
    virtual void OnCancel() {}

    // Run's start of conversion: clears the error and sets status 1, phase 1 - unless the
    // mission was cancelled already, then it changes nothing and answers false (stop).
    bool BeginRun();
    // Progress callback: stores the percentage into the item, then KeepCancel().
    void OnProgress(double percent);
    // After a cancel, sets the converter's flag again (OnCancel): a converter that clears its
    // flag when it starts would otherwise lose a cancel that came just before. Call it from
    // every converter report that does not pass through OnProgress.
    void KeepCancel();
    // Error callback: stores code and message into the item and the last error text.
    void OnError(std::int32_t code, const std::string& message);
    // Fails the item before anything was done (e.g. "输出路径错误"): phase 2, status 3.
    void FailWith(std::int32_t code, const std::string& message);

    enum class RunEnd { Succeeded, Failed, Cancelled };
    // The end of Run: phase 2, then a cancelled mission returns its item to waiting (no
    // error, no output, progress 0); an error (code or text) sets status 3 and clears
    // outputPath; otherwise status 2 and progress 100. The caller deletes its outputs unless
    // this answers Succeeded.
    RunEnd FinishRun();

private:
    CFileItemBase& item_;
    mutable std::mutex mutex_; // serialises Cancel against BeginRun/FinishRun
    std::atomic<bool> cancelled_{false};
    std::string lastError_;
};

// The controller of a module acts as its mission factory.
class IMissionFactory {
public:
    virtual ~IMissionFactory() = default;
    // A new mission bound to `item` and to the current settings (copied now).
    virtual std::unique_ptr<IMission> CreateMission(CFileItemBase& item) = 0;
};

// A factory for one item type: the module implements CreateMission(Item&).
template <class Item>
class TMissionFactory : public IMissionFactory {
public:
    std::unique_ptr<IMission> CreateMission(CFileItemBase& item) final
    {
        return CreateMission(static_cast<Item&>(item));
    }
    virtual std::unique_ptr<IMission> CreateMission(Item& item) = 0;
};

// Completion notices of a manager. Both come on the worker thread.
class IMissionListener {
public:
    virtual ~IMissionListener() = default;
    // One item is done and its `result` is set. The worker waits for the return (like a
    // sent message) before it deletes the mission and starts the next file.
    virtual void OnMissionDone(CFileItemBase& item) = 0;
    // The last worker has stopped (runningCount is 0), after its last OnMissionDone; once
    // per worker run. Treat it as posted: record or forward it; do not call the manager here.
    // The next run's worker starts its notices only after this one has returned, so the
    // notices of two runs never cross; the manager's caller never waits for it.
    virtual void OnBatchEnd() = 0;
};

} // namespace pictavo
