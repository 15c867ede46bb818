/*
 * Lists what a test run may leave behind by reading the Linux /proc tree and the temporary folder:
 * processes whose parent is this process, and folders carrying this process's Ghostscript prefix.
 * Both functions read the file system afresh on each call and share no state, so they can be
 * called before and after a run to compare.
 */
#include "pdfcompress/GhostscriptChildren.h"

#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace pictavo::test {

std::vector<int> childProcesses()
{
    std::vector<int> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names under /proc are processes; entries such as self are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');
        // A process that ended since the listing leaves an empty or unreadable stat, which has no
        // ')' and is skipped.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        // A child whose comm is pictavo-worker is left out even though its parent is this process.
        const bool worker = stat.find("(pictavo-worker)") != std::string::npos;
        if (!worker && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
            children.push_back(std::stoi(name));
    }
    return children;
}

std::vector<std::string> gsTempFolders()
{
    // The trailing dash matters: for pid 12 the prefix pictavo-gs-12- does not match folders of
    // pid 123.
    const std::string prefix = "pictavo-gs-" + std::to_string(::getpid()) + "-";
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

} // namespace pictavo::test
