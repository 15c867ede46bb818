#pragma once
// The command line's help: every module's options and the common ones. The dispatcher prints
// it without loading any module, so the texts live here rather than in the modules; the
// manual pages and the shell completion are generated from the same tables at build time.
#include <cstdio>
#include <span>

namespace pictavo::cli {

inline constexpr int kExitUsage = 2;

struct CliOption {
    const char* names; // "--dpi", or "-o, --output"
    const char* arg;   // "N", "DIR", a choice "jpg|png|bmp", or "" for a switch
    const char* text;  // one line or several
};

struct CliModuleHelp {
    const char* key;
    const char* summary; // what the module does, one sentence
    std::span<const CliOption> options;
};

struct CliExitStatus {
    const char* code;
    const char* text;
};

// The modules in the order the help lists them.
extern const std::span<const CliModuleHelp> kCliModules;
extern const std::span<const CliOption> kCliCommonOptions;
extern const std::span<const CliExitStatus> kCliExitStatuses;

// The project's version, as CMake knows it.
const char* CliVersion();

// The help of `key`; nullptr for an unknown key.
const CliModuleHelp* FindModuleHelp(const char* key);
bool IsModuleKey(const char* key);

// Usage, the options of every module (or only of `onlyKey`), the common options and the exit
// statuses.
void PrintUsage(FILE* out, const char* onlyKey = nullptr);

} // namespace pictavo::cli
