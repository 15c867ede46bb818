/*
 * Runs one module. It splits the arguments after the module key into common options, module
 * options and paths, then answers --help or a missing path, and only then installs interrupt
 * handling, opens the output journal and passes a fresh CliReport to the module's Run. A
 * UsageError thrown during parsing or setup becomes the usage exit status, with a one-line message
 * that names the module key.
 */
#include "cli/CliRun.h"

#include "cli/CliBatch.h"
#include "cli/CliHelp.h"
#include "cli/CliReport.h"
#include "ui/settings/DataFolder.h"
#include "framework/AtomicOutput.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo::cli {
namespace {

// Engines check and build output paths as absolute ones, so "-o out" is read against the
// current folder here, once for every module.
std::string AbsoluteFolder(const std::string& dir)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(dir, ec).lexically_normal();
    // On an error, or for an empty text, the text is kept as given; otherwise the result is
    // normalized, so "out/../pics" run from /home/u gives "/home/u/pics".
    return ec || dir.empty() ? dir : absolute.string();
}

// Common options are taken here; the rest goes to the module. "--" ends the options.
CommonOptions ParseArgs(const std::vector<std::string>& args, ICliModule& module, bool& help)
{
    CommonOptions common;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Non-options, empty arguments, a lone "-" and everything after "--" are paths, kept in
        // their order.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            common.paths.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "-o" || a == "--output") {
            // The post-increment makes OptionValue read the argument after the option, and the
            // loop's ++i then moves past that value.
            common.outputDir = AbsoluteFolder(OptionValue(args, i++));
        } else if (a == "--subfolder" || a == "--no-subfolder") {
            common.subfolder = a == "--subfolder";
        } else if (a == "--json") {
            common.json = true;
        } else if (a == "-q" || a == "--quiet") {
            common.quiet = true;
        } else if (a == "--yes") {
            common.yes = true;
        } else if (int used = module.TakeOption(args, i); used > 0) {
            // The loop's ++i covers one argument: "--dpi 300" returns 2, so i moves by one more
            // and lands past the value.
            i += static_cast<std::size_t>(used) - 1;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    return common;
}

} // namespace

int RunModule(ICliModule& module, int argc, char** argv)
{
    const std::string key = argc > 1 ? argv[1] : "";
    try {
        bool help = false;
        CommonOptions common = ParseArgs({argv + 2, argv + argc}, module, help);
        // Help is answered only after the whole line has parsed, so an unknown option next to
        // --help still fails.
        if (help) {
            PrintUsage(stdout, module.Key());
            return 0;
        }
        // This check comes after help, so "--help" alone needs no path.
        if (common.paths.empty())
            throw UsageError("no PATH given");
        // Interrupt handling and the journal start only for a valid command line; opening the
        // journal also removes temporaries left by runs that were killed.
        InstallInterruptHandler();
        OpenOutputJournal(DataFolder().string());
        CliReport report(common.json, common.quiet);
        return module.Run(common, report);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pictavo-cli %s: %s (see --help)\n", key.c_str(), e.what());
        return kExitUsage;
    }
}

} // namespace pictavo::cli
