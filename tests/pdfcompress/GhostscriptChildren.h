#pragma once
// What a Ghostscript run may leave behind: processes and temporary folders.
#include <string>
#include <vector>

namespace pictavo::test {

// Processes whose parent is this one, running or not yet reaped, other than the workers that
// parse files (kept for the thread that uses them).
std::vector<int> childProcesses();
// This process's Ghostscript temporary folders still in the temporary folder.
std::vector<std::string> gsTempFolders();

} // namespace pictavo::test
