#pragma once
// The command line's help: every module's options and the common ones. The dispatcher prints
// it without loading any module, so the texts live here rather than in the modules.
#include <cstdio>

namespace pictavo::cli {

inline constexpr int kExitUsage = 2;

struct CliModuleHelp {
    const char* key;
    const char* options;
};

// The modules in the order the help lists them.
extern const CliModuleHelp kCliModules[4];

// The options text of `key`; empty for an unknown key.
const char* ModuleOptionsHelp(const char* key);
bool IsModuleKey(const char* key);

// Usage, the options of every module (or only of `onlyKey`), the common options and the exit
// statuses.
void PrintUsage(FILE* out, const char* onlyKey = nullptr);

} // namespace pictavo::cli
