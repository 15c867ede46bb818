// pictavo-cli MODULE [OPTIONS] PATH...: one module's batch without a window.
#include "cli/CliModules.h"
#include "cli/CliBatch.h"
#include "cli/CliReport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace pictavo::cli;

namespace {

constexpr int kExitUsage = 2;

const char* kCommonHelp =
    "Common options:\n"
    "  -o, --output DIR     write into DIR (default: beside each source)\n"
    "  --subfolder          put the outputs into a product subfolder\n"
    "  --no-subfolder       do not (both override the saved setting for this run)\n"
    "  --json               one JSON object per file on stdout, then a summary object\n"
    "  -q, --quiet          no progress and no summary on stderr\n"
    "  --yes                take the output-folder check's proposal without asking\n"
    "  -h, --help           this help\n";

std::vector<std::unique_ptr<ICliModule>> AllModules()
{
    std::vector<std::unique_ptr<ICliModule>> all;
    all.push_back(MakePdf2ImageModule());
    all.push_back(MakeImage2PdfModule());
    all.push_back(MakeCompressPdfModule());
    all.push_back(MakeCompressImageModule());
    return all;
}

void PrintUsage(FILE* out, const std::vector<std::unique_ptr<ICliModule>>& modules, const ICliModule* only)
{
    std::fprintf(out, "Usage: pictavo-cli MODULE [OPTIONS] PATH...\n\n");
    for (const auto& m : modules)
        if (!only || only == m.get())
            std::fprintf(out, "%s options:\n%s\n", m->Key(), m->OptionsHelp());
    std::fputs(kCommonHelp, out);
    std::fputs("\nExit status: 0 all files succeeded, 1 a file was refused, failed or cancelled,\n"
               "2 usage error, 130 interrupted.\n", out);
}

// Common options are taken here; the rest goes to the module. "--" ends the options.
CommonOptions ParseArgs(const std::vector<std::string>& args, ICliModule& module, bool& help)
{
    CommonOptions common;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            common.paths.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "-o" || a == "--output") {
            common.outputDir = OptionValue(args, i++);
        } else if (a == "--subfolder" || a == "--no-subfolder") {
            common.subfolder = a == "--subfolder";
        } else if (a == "--json") {
            common.json = true;
        } else if (a == "-q" || a == "--quiet") {
            common.quiet = true;
        } else if (a == "--yes") {
            common.yes = true;
        } else if (int used = module.TakeOption(args, i); used > 0) {
            i += static_cast<std::size_t>(used) - 1;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    return common;
}

} // namespace

int main(int argc, char** argv)
{
    auto modules = AllModules();
    if (argc < 2) {
        PrintUsage(stderr, modules, nullptr);
        return kExitUsage;
    }
    std::string key = argv[1];
    if (key == "-h" || key == "--help") {
        PrintUsage(stdout, modules, nullptr);
        return 0;
    }
    ICliModule* module = nullptr;
    for (const auto& m : modules)
        if (key == m->Key())
            module = m.get();
    if (!module) {
        std::fprintf(stderr, "pictavo-cli: unknown module '%s'\n\n", key.c_str());
        PrintUsage(stderr, modules, nullptr);
        return kExitUsage;
    }
    try {
        bool help = false;
        CommonOptions common = ParseArgs({argv + 2, argv + argc}, *module, help);
        if (help) {
            PrintUsage(stdout, modules, module);
            return 0;
        }
        if (common.paths.empty())
            throw UsageError("no PATH given");
        InstallInterruptHandler();
        CliReport report(common.json, common.quiet);
        return module->Run(common, report);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pictavo-cli %s: %s (see --help)\n", key.c_str(), e.what());
        return kExitUsage;
    }
}
