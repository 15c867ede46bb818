#include "app/RuntimeFolder.h"

#include "framework/Naming.h"

#include "ui/settings/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pictavo {

bool MakePrivateFolder(const std::filesystem::path& dir)
{
    return EnsurePrivateFolder(dir.string());
}

std::vector<std::filesystem::path> RuntimeFolderCandidates()
{
    std::vector<std::filesystem::path> dirs;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        dirs.push_back(std::filesystem::path(runtime) / "Pictavo");
    dirs.push_back(DataFolder() / "run");
    return dirs;
}

std::filesystem::path RuntimeFolder()
{
    // The runtime folder can be unusable (left to root by a run under sudo, or another user's
    // after su); every instance then falls back the same way, so they still meet.
    for (const std::filesystem::path& dir : RuntimeFolderCandidates())
        if (MakePrivateFolder(dir))
            return dir;
    return {};
}

void DebugLog(const std::string& text)
{
    static const bool enabled = std::getenv("PICTAVO_DEBUG") != nullptr;
    if (enabled)
        std::fprintf(stderr, "pictavo: %s\n", text.c_str());
}

} // namespace pictavo
