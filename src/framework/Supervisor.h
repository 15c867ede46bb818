#pragma once
// Every child program starts here: from an argument vector (no shell), in its own process
// group (a Ctrl-C on the terminal reaches only us, a kill reaches all it started), killed when
// the thread that started it ends, with a scrubbed environment and with its limits set before
// exec. Descriptors given to it become its 3, 4, ...; nothing else of ours reaches it. The
// owner pumps its output, kills it on cancel and always reaps it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace pictavo {

// Start results.
inline constexpr int kChildStarted = 0;
inline constexpr int kChildNotFound = 233;    // the program does not exist
inline constexpr int kChildStartFailed = 234; // anything else, the over-long command line too

// Argument vectors of this many bytes or more are not started.
inline constexpr std::size_t kMaxCommandLineBytes = 32768;
inline constexpr int kFirstChildFile = 3;

struct ChildLimits {
    std::uint64_t memoryBytes = 0;   // 0: none
    bool dataOnly = false;           // limit the data segment instead of the address space
    std::uint64_t cpuSeconds = 0;    // 0: none
    std::uint64_t openFiles = 0;     // 0: the program's own limit
};

enum class ChildOutput {
    Separate,  // standard output and standard error each in a pipe of their own
    Merged,    // both in one pipe
    Closed,    // both on /dev/null
    Inherited, // standard output on /dev/null, standard error the program's own (debug logs)
};

struct ChildSpec {
    std::string program;              // a full path, never searched on PATH
    std::vector<std::string> argv;    // argv[0] is only the name the child is given
    std::vector<std::string> env;     // the whole environment, "NAME=value" (see ChildEnvironment)
    std::vector<int> files;           // become the child's 3, 4, ...
    ChildOutput output = ChildOutput::Separate;
    ChildLimits limits;
};

// The part of the program's environment a child may see (locale, home, time zone, the
// sanitizers' options): nothing that could change what it does behind our arguments
// (GS_OPTIONS, PYTHONPATH, LD_PRELOAD, MAGICK_*, ...); `set` is added or replaces.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set);

class CSupervisedChild {
public:
    CSupervisedChild() = default;
    ~CSupervisedChild();  // kills and reaps a child still running
    CSupervisedChild(const CSupervisedChild&) = delete;
    CSupervisedChild& operator=(const CSupervisedChild&) = delete;

    int Start(const ChildSpec& spec);

    struct Chunk {
        bool isStderr = false;
        std::string_view text;
    };
    // Waits up to `milliseconds` for output and reads what is there into `chunks` (valid until
    // the next call). False once every stream has ended.
    bool Pump(int milliseconds, std::vector<Chunk>& chunks);
    // True once the child has ended; `status` is its wait status.
    bool TryReap(int& status);
    // Kills the child's group and reaps the child; its wait status when it was still there.
    void Kill();
    // Waits for the child's end; its wait status.
    int Wait();

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && !reaped_; }
    int Status() const { return status_; }

private:
    bool ReadStream(int index, std::vector<Chunk>& chunks);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    int streams_[2] = {-1, -1};
    std::string buffers_[2];
};

// A child's wait status as an exit code: its own, or 128 + the signal that ended it.
int ExitCodeOf(int status);

} // namespace pictavo
