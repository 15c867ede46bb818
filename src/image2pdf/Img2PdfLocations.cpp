#include "image2pdf/Img2PdfLocations.h"

#include <filesystem>

#ifndef PICTAVO_IMG2PDF_SOURCE_PYS
#define PICTAVO_IMG2PDF_SOURCE_PYS ""
#define PICTAVO_BUILD_TREE ""
#endif

namespace pictavo {
namespace {

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A program inside the build tree reads the script where it is written; an installed one only
// beside itself, so that it never runs a file of the machine it was built on.
bool InBuildTree(const std::string& programFolder)
{
    const std::string tree = PICTAVO_BUILD_TREE;
    return !tree.empty() && (programFolder == tree || programFolder.starts_with(tree + "/"));
}

} // namespace

Img2PdfLocations FindImg2PdfLocations(const std::string& programFolder)
{
    Img2PdfLocations found;
    const std::string bundled = programFolder + "/pythonmodel64/bin/python3";
    found.pythonExe = !programFolder.empty() && IsFile(bundled) ? bundled : "/usr/bin/python3";

    // The working folder is never searched: a script there would run as ours.
    found.scriptDir = InBuildTree(programFolder) ? PICTAVO_IMG2PDF_SOURCE_PYS : programFolder + "/pys";
    if (!programFolder.empty()) {
        for (const std::string& candidate : {programFolder + "/pys", programFolder + "/../share/pictavo/pys"}) {
            if (IsFile(candidate + "/" + kImg2PdfScriptName)) {
                found.scriptDir = candidate;
                break;
            }
        }
    }
    return found;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

const Img2PdfLocations& ProcessImg2PdfLocations()
{
    static const Img2PdfLocations locations = FindImg2PdfLocations(ProgramFolder());
    return locations;
}

} // namespace pictavo
