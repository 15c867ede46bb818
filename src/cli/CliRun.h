#pragma once
// One module's run: argv is "pictavo-cli MODULE [OPTIONS] PATH..." with MODULE already known.
#include "cli/CliModule.h"

namespace pictavo::cli {

int RunModule(ICliModule& module, int argc, char** argv);

} // namespace pictavo::cli
