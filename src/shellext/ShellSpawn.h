#pragma once
// Starting programs from the menu helper.
#include <string>
#include <vector>

namespace pictavo {

// Starts argv[0] with `argv` in its own session and does not wait for it: the caller is left
// without a child to reap. True once the program has been executed; false (errno set) when it
// could not be (missing, not executable) or the process could not be created.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs argv[0] with `argv`, optionally feeding `input` on its standard input, and waits for
// it. Returns its exit status, or -1 when it could not be started or ended by a signal.
int RunAndWait(const std::vector<std::string>& argv, const std::string& input = {});

// The executable `name` found through PATH (or `name` itself when it holds a '/'); empty when
// there is none.
std::string FindInPath(const std::string& name);

} // namespace pictavo
