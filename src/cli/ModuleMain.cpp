// pictavo-cli-MODULE: one module of the command line, linked with only what that module needs;
// pictavo-cli starts it with its own arguments.
#include "cli/CliModules.h"
#include "cli/CliRun.h"

int main(int argc, char** argv)
{
    const auto module = pictavo::cli::PICTAVO_CLI_MODULE();
    return pictavo::cli::RunModule(*module, argc, argv);
}
