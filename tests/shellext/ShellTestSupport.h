#pragma once
// Helpers for the menu tests: the shared case table, running the helper as a process, and
// reading the report of the stand-in program.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pictavo::test {

struct MenuCase {
    std::string name;
    std::vector<std::string> selection; // relative; a trailing '/' names a folder
    std::vector<int> types;
    std::vector<std::string> titles;
};

std::vector<MenuCase> LoadMenuCases();
// Creates the files and folders of `c` below `root` and returns their full paths.
std::vector<std::string> MakeSelection(const std::filesystem::path& root, const MenuCase& c);

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv with the test's environment, less the display variables (no message boxes), with
// `setEnv` added, in the folder `cwd` when one is given. Waits for the process and everything
// that holds its output open.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& setEnv = {},
                         const std::filesystem::path& cwd = {});

// Copies an executable (a copy, so that the copy's own folder is the one it sees).
void CopyExecutable(const std::filesystem::path& from, const std::filesystem::path& to);

// A FIFO that the stand-in program writes its report into (PICTAVO_TEST_REPORT).
class ReportPipe {
public:
    explicit ReportPipe(const std::filesystem::path& path);
    ~ReportPipe();
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The report lines once the program has closed the pipe; empty when nothing was started
    // within a generous guard time.
    std::vector<std::string> Read();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

struct ProgramReport {
    std::vector<std::string> args;
    int handOffLines = -1;     // CR LF lines in the hand-off file
    std::vector<std::string> loaded; // paths the program read from it
    bool handOffDeleted = false;
};
ProgramReport ParseReport(const std::vector<std::string>& lines);

} // namespace pictavo::test
