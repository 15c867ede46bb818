/*
 * Looks up a command by type in the table, and gives null when none matches.
 */
#include "shellext/ShellCommands.h"

namespace pictavo {

const ShellCommand* FindShellCommand(int type)
{
    for (const ShellCommand& c : kShellCommands)
        if (c.type == type)
            return &c;
    return nullptr;
}

} // namespace pictavo
