/*
 * Starts Ghostscript as a supervised child with the caller's argv, inherited descriptors and
 * limits, and points its temporary-file variables at a scratch folder of its own. The destructor
 * kills the child before removing that folder.
 */
#include "pdfcompress/GsProcess.h"

#include "framework/ScratchFolder.h"

#include <filesystem>

namespace pictavo {

namespace {

constexpr const char* kFolderPrefix = "pictavo-gs-";

} // namespace

std::string CGsProcess::ChildPath(std::size_t index)
{
    return "/dev/fd/" + std::to_string(kFirstChildFile + index);
}

CGsProcess::~CGsProcess()
{
    // The child is killed first, so it cannot write into the folder while it is removed.
    Kill();
    RemoveTempFolder();
}

bool CGsProcess::Start(const std::vector<std::string>& argv, const std::vector<int>& files, const GsLimits& limits)
{
    // A second start while running is refused.
    if (child_.Running() || argv.empty())
        return false;
    RemoveStaleScratchFolders(kFolderPrefix);
    tempFolder_ = MakeScratchFolder(kFolderPrefix);
    if (tempFolder_.empty())
        return false;
    ChildSpec spec;
    spec.program = kGsProgram;
    spec.argv = argv;
    // pdfwrite keeps its scratch files under a name until it ends: a folder of the run's own.
    spec.env = ChildEnvironment({{"TMPDIR", tempFolder_}, {"TEMP", tempFolder_}, {"TMP", tempFolder_}});
    spec.files = files;
    spec.output = ChildOutput::Separate;
    spec.limits.memoryBytes = limits.memoryBytes;
    spec.limits.cpuSeconds = limits.cpuSeconds;
    return child_.Start(spec) == kChildStarted;
}

void CGsProcess::RemoveTempFolder()
{
    if (tempFolder_.empty())
        return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(tempFolder_, ec);
    tempFolder_.clear();
}

} // namespace pictavo
