#pragma once
// Results appear whole or not at all. A result is written into a file that has no visible name
// (O_TMPFILE, or a hidden ".pictavo-*.part" where the file system has no unnamed files) in the
// folder it belongs to, then synced and linked to a free name. A crash or kill -9 never leaves a
// truncated file under a result's name, and an existing file is never replaced.
#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pictavo {

class CAtomicOutput {
public:
    CAtomicOutput() = default;
    CAtomicOutput(const CAtomicOutput&) = delete;
    CAtomicOutput& operator=(const CAtomicOutput&) = delete;
    CAtomicOutput(CAtomicOutput&& other) noexcept;
    CAtomicOutput& operator=(CAtomicOutput&& other) noexcept;
    ~CAtomicOutput();  // discards what was not committed

    // Unnamed where the file system allows it, else hidden; Hidden forces the hidden name.
    enum class Form { Auto, Hidden };
    // Opens the nameless file in `folder` (which must exist); false with errno kept on failure.
    bool Open(const std::string& folder, Form form = Form::Auto);
    bool IsOpen() const { return fd_ >= 0; }
    // Read-write descriptor of the file, owned by this object; close-on-exec, so a child gets
    // it only through dup2.
    int Fd() const { return fd_; }
    // A path this process can open to write the file again ("/proc/self/fd/N"); a child process
    // that inherits Fd() as descriptor K opens "/dev/fd/K".
    std::string ProcPath() const;
    // Bytes written so far.
    long long Size() const;
    // The permission bits the file gets when it is named (see OutputModeFor); until then only
    // this user can open it. Without a call: 0666 less the umask.
    void SetMode(mode_t mode) { mode_ = mode & 0777; }
    mode_t Mode() const { return mode_; }

    // Syncs, then gives the file the first free name of folder/stem.ext, stem(1).ext, ...,
    // stem(65534).ext. Returns the full path, or empty (nothing left) when no name is free or
    // the name would break the path limits. The object is closed afterwards.
    std::string Commit(const std::string& stem, const std::string& ext);
    // The same for exactly `path` (in the folder given to Open): false when it exists.
    bool CommitAs(const std::string& path);
    // Exactly `path`, where an empty regular file (a name reserved earlier) may stand and is
    // replaced; false (errno set) when anything else is there.
    bool CommitOverReservation(const std::string& path);
    // Drops the file; nothing stays on disk.
    void Discard();

private:
    bool Finish();
    bool LinkTo(const std::string& path);
    bool CommitExactly(const std::string& path, bool overReservation);
    bool ReplaceReservation(const std::string& path);
    // Closes the descriptor of a file the program has named.
    void Forget();
    int fd_ = -1;
    mode_t mode_ = 0600;
    std::string folder_;
    std::string tempPath_;  // set only for the hidden-name form
    std::string token_;     // inside a worker: the program's name for the file
};

// The bits an output of `sources` gets, like cp: the bits every source has, less the umask;
// never execute bits. 0600 when a source cannot be looked at.
mode_t OutputModeFor(const std::vector<std::string>& sources);
// The same for a source already open.
mode_t OutputModeFor(int sourceFd);

// Where hidden temporary files are recorded so that a later start can remove those a killed
// run left behind. Call once at start (the data folder); without it nothing is recorded.
void SetOutputJournalFolder(const std::string& folder);
// At start: records into dataFolder/journal (made 0700) and removes what killed runs left.
void OpenOutputJournal(const std::string& dataFolder);
// Removes our hidden temporaries left by runs that are gone: only names of our pattern, owned
// by this user, older than `minAge`, in the folders the journals of dead processes list.
void RemoveStaleOutputs(std::chrono::seconds minAge = std::chrono::minutes(10));

} // namespace pictavo
