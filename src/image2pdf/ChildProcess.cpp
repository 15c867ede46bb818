/*
 * Runs a program as a supervised child and collects its output. Start turns argv, extra
 * environment and an optional descriptor into a ChildSpec with memory, data and CPU limits.
 * WaitForOutput and ReadAvailable pump output chunks from child_ into pending_, and ReadAvailable
 * hands that text out. TryReap turns the raw status into an exit code.
 */
#include "image2pdf/ChildProcess.h"

#include "framework/WorkerClient.h"

namespace pictavo {

namespace {

// CPU limit given to the child, in seconds (one hour of processor time).
constexpr std::uint64_t kCpuSeconds = 3600;

} // namespace

int CChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int passFd)
{
    // Without argv[0] there is no program to start, so nothing is launched.
    if (argv.empty())
        return kChildStartFailed;
    ChildSpec spec;
    spec.program = argv.front();
    spec.argv = argv;
    spec.env = ChildEnvironment(env);
    if (passFd >= 0)
        spec.files = {passFd};
    spec.output = ChildOutput::Merged;
    // The memory cap is the worker's budget, so the script cannot grow past what one worker may
    // use.
    spec.limits.memoryBytes = WorkerMemoryBudget();
    spec.limits.dataOnly = true;
    spec.limits.cpuSeconds = kCpuSeconds;
    return child_.Start(spec);
}

void CChildProcess::WaitForOutput(int milliseconds)
{
    std::vector<CSupervisedChild::Chunk> chunks;
    child_.Pump(milliseconds, chunks);
    for (const CSupervisedChild::Chunk& chunk : chunks)
        pending_.append(chunk.text);
}

bool CChildProcess::ReadAvailable(std::string& out)
{
    std::vector<CSupervisedChild::Chunk> chunks;
    // Polls with no wait, again and again, until a poll yields no chunk. Only then is everything
    // gathered so far handed out.
    do {
        child_.Pump(0, chunks);
        for (const CSupervisedChild::Chunk& chunk : chunks)
            pending_.append(chunk.text);
    } while (!chunks.empty());
    out += pending_;
    pending_.clear();
    return true;
}

bool CChildProcess::TryReap(int& exitCode)
{
    int status = 0;
    if (!child_.TryReap(status))
        return false;
    exitCode = ExitCodeOf(status);
    return true;
}

} // namespace pictavo
