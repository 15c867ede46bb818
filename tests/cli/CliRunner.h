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

// Runs pictavo-cli with `args` in `scratch` as its current folder; stdin is /dev/null. `env` entries ("NAME=value") are added.
CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch);

// Starts pictavo-cli without waiting; answers its process id.
int StartCli(const std::vector<std::string>& args, const std::filesystem::path& scratch);
// The same with stderr on a new pseudo-terminal, so that pictavo-cli shows its progress bar;
// `terminal` receives the terminal's reading end (the caller closes it).
int StartCliOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& scratch, int& terminal);
// Reads `terminal` until `text` has appeared or `seconds` have passed; answers whether it did.
bool WaitForText(int terminal, const std::string& text, int seconds);

// Waits for a started process; answers its exit status (128 + signal when killed).
int WaitCli(int pid);

} // namespace pictavo::test
