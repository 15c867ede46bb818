// Stands in for the window program in the menu tests: reports its arguments, the hand-off
// file as written, and what the program's own reader loads from it, into the FIFO named by
// PICTAVO_TEST_REPORT.
#include "app/HandOff.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv)
{
    const char* reportPath = std::getenv("PICTAVO_TEST_REPORT");
    if (!reportPath)
        return 2;
    std::ostringstream report;
    for (int i = 1; i < argc; ++i)
        report << "arg:" << argv[i] << "\n";
    if (argc == 3) {
        const std::filesystem::path file = pictavo::HandOffFolder() / argv[2];
        std::ifstream in(file, std::ios::binary);
        const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        int lines = 0;
        for (std::size_t at = raw.find("\r\n"); at != std::string::npos; at = raw.find("\r\n", at + 2))
            ++lines;
        report << "lines:" << lines << "\n";
        for (const std::string& path : pictavo::ReadHandOffFile(argv[2]).paths)
            report << "loaded:" << path << "\n";
        report << "deleted:" << (std::filesystem::exists(file) ? "no" : "yes") << "\n";
    }
    std::ofstream(reportPath) << report.str();
    return 0;
}
