#pragma once
// The program's own argument list: a plain start, a hand-off from the file-manager menus
// (module key and hand-off file name), the installer's maintenance call, or a question for
// the usage or the version.
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Module codes, as used in messages and in the main window's panel map.
inline constexpr int kModuleHome = 0;
inline constexpr int kModuleCompressImage = 1;
inline constexpr int kModuleCompressVideo = 2;
inline constexpr int kModuleCompressPdf = 4;
inline constexpr int kModulePdf2Image = 9;
inline constexpr int kModuleImage2Pdf = 10;
inline constexpr int kModuleUnknown = 11;

// "compressimage" 1, "compresspdf" 4, "pdf2image" 9, "image2pdf" 10 (exact, case-sensitive);
// any other key kModuleUnknown.
int ModuleCodeForKey(std::string_view key);
// The key of a module code; empty for codes without one.
std::string_view ModuleKeyForCode(int code);

// 32 upper-case hexadecimal digits: the MD5 digest of the built-in word.
std::string BuiltInMaintenanceCode();
// The key "maintenanceCode" of config.ini's section "PUBLIC" when it holds 32 upper-case
// hexadecimal digits, else BuiltInMaintenanceCode(). Reading creates nothing.
std::string MaintenanceCode();

enum class LaunchForm {
    Plain,       // no arguments
    HandOff,     // two or more arguments (that are not the maintenance call)
    Maintenance, // four or more arguments that together spell the maintenance code
    Other,       // exactly one argument: forwarded to a running instance, else a plain start
    Help,        // "-h" or "--help" alone: the usage is printed, no window
    Version,     // "--version" alone: the version is printed, no window
};

struct LaunchArgs {
    LaunchForm form = LaunchForm::Plain;
    std::vector<std::string> args; // the list as given, to forward to a running instance
    // HandOff only: the first two arguments and the first one's module code.
    std::string moduleKey;
    std::string handOffName;
    int moduleCode = kModuleHome;
};

// `args` without the program path.
LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args, std::string_view maintenanceCode);
// The same with MaintenanceCode().
LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args);

} // namespace pictavo
