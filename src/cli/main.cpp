// pictavo-cli MODULE [OPTIONS] PATH...: starts the program of one module (pictavo-cli-MODULE,
// beside this one), so that a run loads only the libraries its module needs.
#include "cli/CliHelp.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace pictavo::cli;

namespace {

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string key = argv[1];
    if (key == "-h" || key == "--help") {
        PrintUsage(stdout);
        return 0;
    }
    if (key == "--version") {
        std::printf("pictavo-cli %s\n", CliVersion());
        return 0;
    }
    if (!IsModuleKey(key.c_str())) {
        std::fprintf(stderr, "pictavo-cli: unknown module '%s'\n\n", key.c_str());
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string program = (ProgramFolder() / ("pictavo-cli-" + key)).string();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "pictavo-cli: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
