#include "image2pdf/Img2PdfLocations.h"

#include <filesystem>

#ifndef PICTAVO_IMG2PDF_SOURCE_PYS
#define PICTAVO_IMG2PDF_SOURCE_PYS "/usr/share/pictavo/pys"
#endif

namespace pictavo {
namespace {

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

Img2PdfLocations FindImg2PdfLocations(const std::string& programFolder)
{
    Img2PdfLocations found;
    const std::string bundled = programFolder + "/pythonmodel64/bin/python3";
    found.pythonExe = !programFolder.empty() && IsFile(bundled) ? bundled : "/usr/bin/python3";

    // The working folder is never searched: a script there would run as ours.
    found.scriptDir = PICTAVO_IMG2PDF_SOURCE_PYS;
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
