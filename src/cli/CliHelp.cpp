/*
 * Holds the help tables of every module, the common options and the exit statuses, and prints them
 * as --help text. Each option's text starts at one column shared by all options of its table, and
 * a text with newlines continues under that column. The same tables are exposed as spans, which
 * the manual pages read.
 */
#include "cli/CliHelp.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pictavo::cli {
namespace {

// An option's text may hold newlines; PrintText indents the later lines under the first.
const CliOption kPdf2Image[] = {
    {"--format", "jpg|png|bmp", "picture format"},
    {"--dpi", "N", "resolution, 48 or more"},
    {"--long", "", "stitch each file's pages into long pictures"},
    {"--horizontal", "", "stitch them left to right (default top to bottom)"},
    {"--pages", "RANGE", "pages of every file: \"1-3,5\", \"odd\", \"even\", \"-3-\" ..."},
};
const CliOption kImage2Pdf[] = {
    {"--single", "", "one PDF for all pictures, pages in the order given"},
    {"--uniform-width", "", "scale every page to the widest picture"},
    {"--compress", "", "re-encode the pictures smaller"},
};
const CliOption kCompressPdf[] = {
    {"--level", "high|medium|low", "quick compression strength"},
    {"--ratio", "PERCENT", "custom compression: quality ratio, 10..100"},
};
const CliOption kCompressImage[] = {
    {"--format", "keep|jpg|png|bmp",
     "output format; keep writes BMP and PNG as they are\nand every other picture as JPG"},
    {"--mode", "fast|ratio|pixel|size",
     "compression mode; without it, a value option below\npicks its own mode, else the saved mode applies"},
    {"--strength", "0|1|2", "fast: 0 normal, 1 strongest, 2 best quality"},
    {"--scale", "PERCENT", "ratio: both sides scaled, 1..100"},
    {"--width", "W", "pixel: exact width, 1..49999, given with --height"},
    {"--height", "H", "pixel: exact height, 1..49999, given with --width"},
    {"--size", "N[K|M]", "size: largest output file in bytes, KiB or MiB\n(more than 0, up to 4095M)"},
};
// The order here is the order of --help, the manuals and ModuleList.
const CliModuleHelp kModules[] = {
    {"pdf2image", "renders the pages of PDFs to JPG, PNG or BMP pictures", kPdf2Image},
    {"image2pdf", "turns pictures into PDFs, one per picture or one for all", kImage2Pdf},
    {"compresspdf", "makes PDFs smaller through Ghostscript", kCompressPdf},
    {"compressimage", "converts and compresses pictures", kCompressImage},
};

const CliOption kCommon[] = {
    {"-o, --output", "DIR", "write into DIR (default: beside each source)"},
    {"--subfolder", "", "put the outputs into a product subfolder"},
    {"--no-subfolder", "", "do not (both override the saved setting for this run)"},
    {"--json", "", "one JSON object per file on stdout, then a summary object"},
    {"-q, --quiet", "", "no progress and no summary on stderr"},
    {"--yes", "", "take the output-folder check's proposal without asking"},
    {"-h, --help", "", "this help"},
};

// Codes are strings, so one entry can list several statuses.
const CliExitStatus kExits[] = {
    {"0", "every file succeeded"},
    {"1", "a file was refused, failed or was cancelled"},
    {"2", "usage error"},
    {"129, 130, 143", "stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM; the running\n"
                      "file was cancelled and its outputs removed"},
};

// Returns the line that starts at from and moves from past its newline, or to the end. For "a\nb",
// the calls give "a" with from 2, then "b" with from 3.
std::string_view Line(const char* text, std::size_t& from)
{
    std::string_view all(text);
    std::size_t end = all.find('\n', from);
    std::string_view line = all.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    from = end == std::string_view::npos ? all.size() : end + 1;
    return line;
}

// Printed width of names and argument, for example "--dpi N" is 7. A switch with an empty argument
// adds no space.
std::size_t Width(const CliOption& o)
{
    return std::strlen(o.names) + (*o.arg ? 1 + std::strlen(o.arg) : 0);
}

// `text` line by line, the first after what is already printed, the rest indented.
void PrintText(FILE* out, const char* text, int firstPad, int indent)
{
    std::size_t from = 0;
    // The first line is padded by firstPad after the option already printed, and later lines are
    // padded by indent. The loop ends once from reaches the text's length.
    for (int pad = firstPad; from < std::strlen(text); pad = indent) {
        const std::string_view line = Line(text, from);
        std::fprintf(out, "%*s%.*s\n", pad, "", static_cast<int>(line.size()), line.data());
    }
}

void PrintOptions(FILE* out, std::span<const CliOption> options)
{
    // column is the widest option of the table. Each text then starts at 2 + column + 2, which
    // equals the continuation indent. In the compresspdf table, "--level high|medium|low" is 23
    // wide, so "--ratio PERCENT" (15) gets a pad of 10.
    std::size_t column = 0;
    for (const CliOption& o : options)
        column = std::max(column, Width(o));
    for (const CliOption& o : options) {
        std::fprintf(out, "  %s%s%s", o.names, *o.arg ? " " : "", o.arg);
        PrintText(out, o.text, static_cast<int>(column - Width(o) + 2), static_cast<int>(column + 4));
    }
}

} // namespace

const std::span<const CliModuleHelp> kCliModules = kModules;
const std::span<const CliOption> kCliCommonOptions = kCommon;
const std::span<const CliExitStatus> kCliExitStatuses = kExits;

const char* CliVersion()
{
    // PICTAVO_VERSION is a macro the build defines.
    return PICTAVO_VERSION;
}

const CliModuleHelp* FindModuleHelp(const char* key)
{
    // Linear search by exact string match; the first module with that key is answered.
    for (const CliModuleHelp& module : kCliModules)
        if (std::strcmp(module.key, key) == 0)
            return &module;
    return nullptr;
}

bool IsModuleKey(const char* key)
{
    return FindModuleHelp(key) != nullptr;
}

void PrintUsage(FILE* out, const char* onlyKey)
{
    std::fprintf(out, "Usage: pictavo-cli MODULE [OPTIONS] PATH...\n"
                      "       pictavo-cli --help | --version\n\n");
    for (const CliModuleHelp& module : kCliModules) {
        // With onlyKey set, only that module's block is printed, and the common options and exit
        // statuses follow in every case.
        if (onlyKey && std::strcmp(onlyKey, module.key) != 0)
            continue;
        std::fprintf(out, "%s options:\n", module.key);
        PrintOptions(out, module.options);
        std::fputc('\n', out);
    }
    std::fputs("Common options:\n", out);
    PrintOptions(out, kCliCommonOptions);
    std::fputs("\nExit status:\n", out);
    for (const CliExitStatus& e : kCliExitStatuses) {
        std::fprintf(out, "  %s", e.code);
        // The code plus its pad fills 2 + 16 columns, so every first line starts at 18, as the
        // continuation lines do. "0" gets a pad of 15.
        PrintText(out, e.text, static_cast<int>(16 - std::strlen(e.code)), 18);
    }
}

} // namespace pictavo::cli
