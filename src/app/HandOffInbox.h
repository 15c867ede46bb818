#pragma once
// What later starts hand to the running window. The hand-over server's thread puts frames in;
// the window takes the waiting arguments (module key and hand-off file) on its own thread.
#include <mutex>
#include <string>
#include <vector>

namespace pictavo {

struct HandOffContents;

class CHandOffInbox {
public:
    std::vector<std::string> List() const;
    void SetList(std::vector<std::string> list);

    enum class Frame { Ignored, Activate, Arguments };
    // One frame's payload. Activate: bring the window forward with `token`. Arguments: a new
    // list waits (an older one that was not taken is discarded with its hand-off file).
    Frame Receive(const std::u16string& payload, std::string& token);
    // Takes the waiting list (two or more arguments) and the newest activation token; false
    // when no list waits.
    bool Take(std::vector<std::string>& list, std::string& token);

private:
    mutable std::mutex lock_;
    std::vector<std::string> list_;
    std::string token_;
};

// Reads a hand-off file; the files it refuses are listed in the failed-files dialog.
HandOffContents ReadHandOffReporting(const std::string& name);

} // namespace pictavo
