/*
 * Maps module keys to codes and back, works out the maintenance code, and sorts an argument list
 * into a launch form. ParseLaunchArgs tests in a fixed order: an empty list, then the maintenance
 * call, then a single argument, and anything else becomes a hand-off. The overload without a code
 * reads config.ini only when four or more arguments make the maintenance call possible.
 */
#include "app/LaunchArgs.h"

#include "ui/settings/CFileIni.h"
#include "ui/settings/DataFolder.h"
#include "ui/settings/GlobalSetting.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>

namespace pictavo {
namespace {

struct ModuleKey {
    std::string_view key;
    int code;
};

// Both lookups scan this table in order. ModuleCodeForKey relies on the keys being distinct, and
// ModuleKeyForCode relies on the codes being distinct.
constexpr std::array<ModuleKey, 4> kModuleKeys{{
    {"compressimage", kModuleCompressImage},
    {"compresspdf", kModuleCompressPdf},
    {"pdf2image", kModulePdf2Image},
    {"image2pdf", kModuleImage2Pdf},
}};

// The installer's word; the code is derived at run time so only the word is in the binary.
constexpr char kMaintenanceWord[] = "redraw";

// The text must be exactly 32 characters, each a digit or an upper-case A to F. A lower-case or
// shorter value from the file therefore falls back to the built-in code.
bool isMaintenanceCode(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

} // namespace

int ModuleCodeForKey(std::string_view key)
{
    for (const ModuleKey& m : kModuleKeys)
        if (m.key == key)
            return m.code;
    return kModuleUnknown;
}

std::string_view ModuleKeyForCode(int code)
{
    for (const ModuleKey& m : kModuleKeys)
        if (m.code == code)
            return m.key;
    return {};
}

std::string BuiltInMaintenanceCode()
{
    QByteArray digest = QCryptographicHash::hash(QByteArrayView(kMaintenanceWord), QCryptographicHash::Md5);
    // The 16-byte digest becomes 32 hexadecimal digits, upper-cased so that it passes
    // isMaintenanceCode.
    return digest.toHex().toUpper().toStdString();
}

std::string MaintenanceCode()
{
    const std::string builtIn = BuiltInMaintenanceCode();
    CFileIni ini(ConfigIniPath(), GlobalSetting::kSection);
    std::string code = ini.GetString("maintenanceCode", builtIn);
    // A missing key yields builtIn through the default above, and a malformed value is replaced by
    // it here.
    return isMaintenanceCode(code) ? code : builtIn;
}

LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args, std::string_view maintenanceCode)
{
    LaunchArgs out;
    out.args = args;
    if (args.empty())
        return out;
    // The pieces are joined with no separator, so any split into four or more arguments matches.
    // For example, a 32-digit code given as four pieces of 8 digits each spells the code. This
    // check runs before the one-argument and hand-off cases, so it takes precedence over both.
    if (args.size() >= 4 && !maintenanceCode.empty()) {
        std::string joined;
        for (const std::string& a : args)
            joined += a;
        if (joined == maintenanceCode) {
            out.form = LaunchForm::Maintenance;
            return out;
        }
    }
    if (args.size() == 1) {
        const std::string& only = args[0];
        out.form = only == "-h" || only == "--help" ? LaunchForm::Help
                   : only == "--version"            ? LaunchForm::Version
                                                    : LaunchForm::Other;
        return out;
    }
    // Two or three arguments, or four that do not spell the code, land here. An unknown key still
    // gives HandOff, with moduleCode set to kModuleUnknown.
    out.form = LaunchForm::HandOff;
    out.moduleKey = args[0];
    out.handOffName = args[1];
    out.moduleCode = ModuleCodeForKey(args[0]);
    return out;
}

LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args)
{
    // With fewer than four arguments, an empty code is passed, which turns the maintenance check
    // off without reading the settings.
    return ParseLaunchArgs(args, args.size() >= 4 ? MaintenanceCode() : std::string());
}

} // namespace pictavo
