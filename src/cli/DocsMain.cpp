// Build-time tool: writes the manual pages and the bash completion into the folder given.
#include "cli/CliDocs.h"
#include "shellext/ShellCli.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

using namespace pictavo;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pictavo-docs FOLDER\n";
        return 2;
    }
    // The manual pages are written in English, whatever the builder's locale.
    ::setenv("PICTAVO_LANG", "en", 1);
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    // The helper prints its usage for an empty command line.
    std::ostringstream ignored, shellUsage;
    RunShellCli({}, ignored, shellUsage, LaunchEnv{});

    const std::pair<const char*, std::function<void(std::ostream&)>> files[] = {
        {"pictavo.1", cli::WriteWindowManual},
        {"pictavo-cli.1", cli::WriteCliManual},
        {"pictavo-shell.1", [&](std::ostream& out) { cli::WriteShellManual(out, shellUsage.str()); }},
        {"pictavo-cli", cli::WriteCliCompletion},
    };
    for (const auto& [name, write] : files) {
        std::ofstream out(folder / name);
        write(out);
        if (!out.flush()) {
            std::cerr << "pictavo-docs: cannot write " << (folder / name).string() << '\n';
            return 1;
        }
    }
    return 0;
}
