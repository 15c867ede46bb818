#pragma once
// The command line of pictavo-shell, used by every file-manager adapter.
//
//   pictavo-shell menu [--form classic|submenu] [--uris] [--] PATH...
//       prints the entries for the selection, one a line: type, title and icon separated by
//       tabs, in menu order; the submenu form first prints the parent title on a line of its
//       own. Nothing at all when no entry applies.
//   pictavo-shell launch [--form classic|submenu] [--uris] TYPE [--] PATH...
//       runs entry TYPE (1 to 4) on the selection, when the rules offer it for that selection.
//   pictavo-shell open [--uris] [--] [PATH...]
//       opens the files in the fitting module (PDFs: PDF to image, pictures: image
//       compression); without paths it starts the program.
//   pictavo-shell --help
//       prints the usage on stdout.
//
// Titles and messages follow the locale as the window does; a refused selection's message
// names the files it is about.
// --uris: the operands are file:// URIs (other schemes are left out of the selection).
#include <iosfwd>
#include <string>
#include <vector>

#include "shellext/ShellLauncher.h"

namespace pictavo {

inline constexpr int kCliOk = 0;
inline constexpr int kCliNotStarted = 1;
inline constexpr int kCliUsage = 2;

// `args` without the program name.
int RunShellCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LaunchEnv& env);

} // namespace pictavo
