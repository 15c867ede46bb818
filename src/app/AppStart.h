#pragma once
// Start-up and shutdown of the window program.
#include <filesystem>
#include <string>
#include <vector>

class QApplication;

namespace pictavo {

// Runs the program: the maintenance call, the single-instance check, and either the hand-over
// to the running instance or the loading screen, the main window and the event loop.
int RunProgram(int argc, char** argv);

// Registers the four module panels with the module manager.
void RegisterModuleParts();

// The tooltips, the font and the style sheet of every window.
void ApplyLook(QApplication& app);

// Screen DPI × 100 / 96, computed once at start-up (100 until then).
int ScalePercent();

// The program's own installed files that are missing (the loading screen and the script
// folder beside the executable in `programDir`); empty when the installation is complete.
std::vector<std::string> MissingInstalledFiles(const std::filesystem::path& programDir);

} // namespace pictavo
