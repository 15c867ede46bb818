// pictavo-worker: the engine's parsers in a sandboxed process of their own. The program starts
// it with one end of a socket pair as descriptor 3 and a private folder, and sends it jobs; a
// crash, a bomb or a hang here costs one file, never the program.
#include "framework/SourceFile.h"
#include "worker/Sandbox.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerJobs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include <csignal>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitMemory = 3;  // the program reads it as "the file needs more memory than allowed"

std::string Option(int argc, char** argv, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return argv[i] + length;
    return {};
}

bool HasFlag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string socketText = Option(argc, argv, "--socket=");
    const std::string folder = Option(argc, argv, "--folder=");
    if (socketText.empty() || folder.empty()) {
        std::fprintf(stderr, "pictavo-worker: started by the program only\n");
        return kExitUsage;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int socket = std::atoi(socketText.c_str());
    const std::string programFolder = ProgramFolder();
    const bool picturePolicy = !HasFlag(argc, argv, "--without-picture-policy");
    pictavo::PrepareWorkerEngines(programFolder, folder, picturePolicy);
    const pictavo::SandboxReport report = pictavo::EnterSandbox(folder, programFolder);
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "pictavo-worker %d: %s\n", static_cast<int>(::getpid()), report.Text().c_str());
    pictavo::CWorkerChannel channel(socket);
    pictavo::SetWorkerFiles(&channel);
    // Ready: the program counts a job's time from here, not through the libraries' start.
    channel.Send(pictavo::WireMessage("ready").Set("sandbox", report.Text()));
    while (channel.NextJob()) {
        pictavo::WireMessage answer;
        try {
            if (const pictavo::WorkerJobHandler handler = pictavo::FindWorkerJob(channel.Request().type))
                answer = handler(channel);
            else
                answer.Set("unknown", 1);
        } catch (const std::bad_alloc&) {
            std::_Exit(kExitMemory);  // the engine let it through: the file needs more than the budget
        }
        channel.Finish(std::move(answer));
    }
    return 0;
}
