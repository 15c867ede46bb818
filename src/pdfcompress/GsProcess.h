#pragma once
// Debian's Ghostscript program as a supervised child. A library call cannot be interrupted and
// Ghostscript 10.0 loops for ever on some damaged PDFs; a child can always be killed.
//
// The child leads its own process group (a Ctrl-C on the terminal reaches only us, and a kill
// ends whatever it started), dies with the thread that started it, runs under limits on address
// space and CPU time without core files, and gets a temporary folder of its own: pdfwrite keeps
// its scratch files under a name until it ends, so a killed run would leave them behind. The
// files it may use reach it as inherited descriptors, named /dev/fd/3, /dev/fd/4, ...
#include "framework/Supervisor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace pictavo {

// Called by full path: another "gs" may come first on PATH.
inline constexpr const char* kGsProgram = "/usr/bin/gs";

struct GsLimits {
    std::uint64_t memoryBytes = std::uint64_t{2} << 30; // address space
    std::uint64_t cpuSeconds = 3600;
};

class CGsProcess {
public:
    CGsProcess() = default;
    // Kills and reaps a child still running, then removes its temporary folder.
    ~CGsProcess();
    CGsProcess(const CGsProcess&) = delete;
    CGsProcess& operator=(const CGsProcess&) = delete;

    // The name under which the child finds files[index] of Start.
    static std::string ChildPath(std::size_t index);

    // Starts kGsProgram with `argv` (argv[0] is only the name it is given). files[i] becomes
    // the child's descriptor 3 + i; standard input reads nothing. False when it could not start.
    bool Start(const std::vector<std::string>& argv, const std::vector<int>& files, const GsLimits& limits);

    using Chunk = CSupervisedChild::Chunk;
    // Waits up to `milliseconds` for output and reads what is there into `chunks` (whose texts
    // live until the next call). False once both streams have ended.
    bool Pump(int milliseconds, std::vector<Chunk>& chunks) { return child_.Pump(milliseconds, chunks); }
    // True once the child has ended; `status` is its wait status (waitpid).
    bool TryReap(int& status) { return child_.TryReap(status); }
    // Kills the child's group and reaps the child.
    void Kill() { child_.Kill(); }

private:
    void RemoveTempFolder();

    CSupervisedChild child_;
    std::string tempFolder_;
};


} // namespace pictavo
