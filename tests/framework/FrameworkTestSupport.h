#pragma once
// Test doubles of the framework's own interfaces: a scripted prompt, missions that block on
// gates the test opens, and a listener that records the notices in order.
#include "framework/Mission.h"
#include "framework/MissionManager.h"
#include "framework/Naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace pictavo::test {

// Answers every prompt with one choice and records what was asked.
class ScriptedAsk : public SUIShareCustom {
public:
    using Call = std::pair<std::string, std::string>; // prompt, proposal
    explicit ScriptedAsk(Choice answer) : answer_(answer) {}
    Choice NotWritable(const std::string& proposal) override
    {
        calls.emplace_back("NotWritable", proposal);
        return answer_;
    }
    Choice LowSpace(const std::string& proposal) override
    {
        calls.emplace_back("LowSpace", proposal);
        return answer_;
    }
    std::vector<Call> calls;

private:
    Choice answer_;
};

// A 50 MiB file system mounted for one test: less than the 100 MiB the check wants.
class SmallDisk {
public:
    bool Mount(const std::string& dir)
    {
        std::filesystem::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=50m") != 0)
            return false;
        dir_ = dir;
        return true;
    }
    ~SmallDisk()
    {
        if (!dir_.empty())
            ::umount2(dir_.c_str(), MNT_DETACH);
    }

private:
    std::string dir_;
};

// What a test mission does.
struct Script {
    bool holdBeforeBegin = false; // wait at "<title>:begin" before the conversion starts
    bool holdInRun = true;        // wait at "<title>:run" (or until cancelled)
    bool holdAfterFinish = false; // wait at "<title>:after" once the outcome is written
    bool fail = false;
    bool throws = false;
};

class TestItem : public CFileItemBase {
public:
    using CFileItemBase::CFileItemBase;
    Script script;
    int resets = 0;

protected:
    void OnReset() override { ++resets; }
};

// The item's fields as the done notice saw them.
struct DoneRecord {
    std::string title;
    std::int32_t result, status, phase, errorCode;
    double progress;
    std::string errorText, outputPath;
};

// Gates, events and counters shared by missions, factory and listener.
class Probe : public IMissionListener {
public:
    void Log(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            events_.push_back(event);
        }
        cv_.notify_all();
    }
    void Open(const std::string& gate)
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            open_.insert(gate);
        }
        cv_.notify_all();
    }
    void Close(const std::string& gate)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_.erase(gate);
    }
    // Logs "at:<gate>", then waits until the gate opens or `stop` is set.
    void Pass(const std::string& gate, const std::atomic<bool>* stop)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        events_.push_back("at:" + gate);
        cv_.notify_all();
        cv_.wait(guard, [&] { return open_.count(gate) || (stop && stop->load()); });
    }
    void Wake() { cv_.notify_all(); }
    std::mutex& Mutex() { return mutex_; }

    // Blocks until `event` has been logged.
    void WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        cv_.wait(guard, [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }
    // Blocks until `count` batch ends have been logged.
    void WaitForBatchEnds(int count)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        cv_.wait(guard, [&] { return std::count(events_.begin(), events_.end(), "batchEnd") >= count; });
    }
    // Only the notices: "done:<title>:<result>" and "batchEnd".
    std::vector<std::string> Notices() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::string> notices;
        for (const auto& e : events_)
            if (e.rfind("done:", 0) == 0 || e == "batchEnd")
                notices.push_back(e);
        return notices;
    }
    std::vector<DoneRecord> Done() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return done_;
    }

    void OnMissionDone(CFileItemBase& item) override
    {
        DoneRecord record{item.title,           item.result.load(), item.status.load(),  item.phase.load(),
                          item.errorCode.load(), item.progress.load(), item.ErrorText(), item.OutputPath()};
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_.push_back(record);
        }
        Log("done:" + item.title + ":" + std::to_string(record.result));
    }
    void OnBatchEnd() override { Log("batchEnd"); }

    std::atomic<int> created{0};
    std::atomic<int> alive{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
    std::set<std::string> open_;
    std::vector<DoneRecord> done_;
};

// A mission that converts nothing: it writes progress and an output path, and waits at the
// gates its item's script names. Cancel releases the run gate like a converter's flag would.
class TestMission : public CMissionBase {
public:
    TestMission(TestItem& item, Probe& probe) : CMissionBase(item), item_(item), probe_(probe) { ++probe_.alive; }
    ~TestMission() override { --probe_.alive; }

    int Run() override
    {
        const Script script = item_.script;
        const std::string name = item_.title;
        if (script.holdBeforeBegin)
            probe_.Pass(name + ":begin", nullptr);
        if (!BeginRun()) {
            FinishRun();
            return 0;
        }
        if (script.throws)
            throw std::runtime_error("mission broke");
        OnProgress(40.0);
        item_.SetOutputPath("/out/" + name);
        if (script.holdInRun)
            probe_.Pass(name + ":run", &stop_);
        if (stop_.load())
            OnError(-1, "converter stopped");
        else if (script.fail)
            OnError(-3, "boom");
        FinishRun();
        if (script.holdAfterFinish)
            probe_.Pass(name + ":after", nullptr);
        return 0;
    }

protected:
    void OnCancel() override
    {
        {
            std::lock_guard<std::mutex> guard(probe_.Mutex());
            stop_.store(true);
        }
        probe_.Wake();
    }

private:
    TestItem& item_;
    Probe& probe_;
    std::atomic<bool> stop_{false};
};

class TestFactory : public TMissionFactory<TestItem> {
public:
    explicit TestFactory(Probe& probe) : probe_(probe) {}
    std::unique_ptr<IMission> CreateMission(TestItem& item) override
    {
        ++probe_.created;
        return std::make_unique<TestMission>(item, probe_);
    }

private:
    Probe& probe_;
};

// A module's manager, named the way the modules name theirs.
class CTestMissionManager : public CMissionManager {
public:
    using CMissionManager::CMissionManager;
};

} // namespace pictavo::test
