#pragma once
// Where the interpreter and the image-to-PDF script are: found once for the process.
#include <string>

namespace pictavo {

inline constexpr const char* kImg2PdfScriptName = "img2pdf.py";

struct Img2PdfLocations {
    std::string pythonExe; // full path of the interpreter
    std::string scriptDir; // folder holding img2pdf.py, without a trailing '/'
};

// The interpreter: <programFolder>/pythonmodel64/bin/python3 when it exists, else Debian's
// /usr/bin/python3 (another python3 on PATH may lack the modules the script needs).
// The script folder: <programFolder>/pys, then <programFolder>/../share/pictavo/pys (an
// installed program), when they hold the script; else the folder of the source tree.
Img2PdfLocations FindImg2PdfLocations(const std::string& programFolder);

// The folder of the running executable, without a trailing '/'.
std::string ProgramFolder();

// FindImg2PdfLocations(ProgramFolder()), searched on the first call and kept.
const Img2PdfLocations& ProcessImg2PdfLocations();

} // namespace pictavo
