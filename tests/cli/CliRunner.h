#pragma once
// Runs the real pictavo-cli with its output captured.
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo::test {

struct CliRun {
    int exitStatus = -1;
    std::string out; // stdout
    std::string err; // stderr
};

// Runs pictavo-cli with `args`; stdin is /dev/null. `env` entries ("NAME=value") are added.
CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch);

// Starts pictavo-cli without waiting; answers its process id.
int StartCli(const std::vector<std::string>& args, const std::filesystem::path& scratch);
// Waits for a started process; answers its exit status (128 + signal when killed).
int WaitCli(int pid);

} // namespace pictavo::test
