// pictavo-shell: the file-manager menus' rules and launcher (see ShellCli.h).
#include "shellext/ShellCli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return pictavo::RunShellCli(args, std::cout, std::cerr, pictavo::DefaultLaunchEnv());
}
