#pragma once
// The per-user runtime folder of the program: the single-instance lock, the hand-over socket
// and the loading screen's socket live here.
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo {

// The first usable of RuntimeFolderCandidates(): $XDG_RUNTIME_DIR/Pictavo, then
// DataFolder()/run. Created with mode 0700 when missing; an existing one must be a real folder
// owned by this user (no link) and is narrowed to 0700. Empty when no such folder can be had.
std::filesystem::path RuntimeFolder();
// The folders RuntimeFolder() tries, in order (for the message when none works).
std::vector<std::filesystem::path> RuntimeFolderCandidates();

// Checks or makes `dir` as above (its parent must exist or be creatable).
bool MakePrivateFolder(const std::filesystem::path& dir);

// Debug output to stderr, only when PICTAVO_DEBUG is set.
void DebugLog(const std::string& text);

} // namespace pictavo
