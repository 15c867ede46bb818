/*
 * Gives a run a private copy of a module's settings file inside a new temporary folder, deleted
 * with all its contents by the destructor. It also applies the --subfolder choice to the
 * process-wide setting.
 */
#include "cli/CliSettings.h"

#include "ui/settings/GlobalSetting.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pictavo::cli {

ScratchSettings::ScratchSettings(const fs::path& saved)
{
    std::string templ = (fs::temp_directory_path() / "pictavo-cli-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates a folder only its owner can use.
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder in " + fs::temp_directory_path().string());
    folder_ = templ;
    path_ = folder_ / "config.ini";
    std::error_code ec;
    if (fs::is_regular_file(saved, ec))
        fs::copy_file(saved, path_, ec);
}

ScratchSettings::~ScratchSettings()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void ApplySubfolderOverride(const std::optional<bool>& subfolder)
{
    if (subfolder)
        GlobalSetting::Instance().doneCreatDir.store(*subfolder);
}

} // namespace pictavo::cli
