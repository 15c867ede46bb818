#include "cli/CliHelp.h"

#include <cstring>

namespace pictavo::cli {

const CliModuleHelp kCliModules[4] = {
    {"pdf2image",
     "  --format jpg|png|bmp  picture format\n"
     "  --dpi N               resolution, 48 or more\n"
     "  --long                stitch each file's pages into long pictures\n"
     "  --horizontal          stitch them left to right (default top to bottom)\n"
     "  --pages RANGE         pages of every file: \"1-3,5\", \"odd\", \"even\", \"-3-\" ...\n"},
    {"image2pdf",
     "  --single          one PDF for all pictures, pages in the order given\n"
     "  --uniform-width   scale every page to the widest picture\n"
     "  --compress        re-encode the pictures smaller\n"},
    {"compresspdf",
     "  --level high|medium|low  quick compression strength\n"
     "  --ratio 10..100          custom compression: quality ratio in percent\n"},
    {"compressimage",
     "  --format keep|jpg|png|bmp     output format; keep writes BMP and PNG as they are\n"
     "                                and every other picture as JPG\n"
     "  --mode fast|ratio|pixel|size  compression mode; without it, a value option below\n"
     "                                picks its own mode, else the saved mode applies\n"
     "  --strength 0|1|2              fast: 0 normal, 1 strongest, 2 best quality\n"
     "  --scale PERCENT               ratio: both sides scaled, 1..100\n"
     "  --width W --height H          pixel: exact size, 1..49999 each, given together\n"
     "  --size N[K|M]                 size: largest output file in bytes, KiB or MiB\n"
     "                                (more than 0, up to 4095M)\n"},
};

namespace {

const char* kCommonHelp =
    "Common options:\n"
    "  -o, --output DIR     write into DIR (default: beside each source)\n"
    "  --subfolder          put the outputs into a product subfolder\n"
    "  --no-subfolder       do not (both override the saved setting for this run)\n"
    "  --json               one JSON object per file on stdout, then a summary object\n"
    "  -q, --quiet          no progress and no summary on stderr\n"
    "  --yes                take the output-folder check's proposal without asking\n"
    "  -h, --help           this help\n";

} // namespace

const char* ModuleOptionsHelp(const char* key)
{
    for (const CliModuleHelp& module : kCliModules)
        if (std::strcmp(module.key, key) == 0)
            return module.options;
    return "";
}

bool IsModuleKey(const char* key)
{
    return *ModuleOptionsHelp(key) != '\0';
}

void PrintUsage(FILE* out, const char* onlyKey)
{
    std::fprintf(out, "Usage: pictavo-cli MODULE [OPTIONS] PATH...\n\n");
    for (const CliModuleHelp& module : kCliModules)
        if (!onlyKey || std::strcmp(onlyKey, module.key) == 0)
            std::fprintf(out, "%s options:\n%s\n", module.key, module.options);
    std::fputs(kCommonHelp, out);
    std::fputs("\nExit status: 0 all files succeeded, 1 a file was refused, failed or cancelled,\n"
               "2 usage error, 130 interrupted.\n", out);
}

} // namespace pictavo::cli
