#pragma once
// Private temporary folders of child processes ("<tmp>/<prefix><pid>-XXXXXX", mode 0700),
// removed by their owner when the child is gone, and at a later start when a crash or a kill -9
// of the program did not let it.
#include <string>

namespace pictavo {

// A new folder; empty on failure.
std::string MakeScratchFolder(const std::string& prefix);
// Removes the folders of `prefix` whose process is gone and that have not changed for a while.
// Once per prefix and process.
void RemoveStaleScratchFolders(const std::string& prefix);

} // namespace pictavo
