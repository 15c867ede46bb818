/*
 * Keeps the "PUBLIC" flags. The single instance is built once on first use, after the data folder
 * and config.ini are prepared, and the constructor opens the file and reads both keys.
 */
#include "ui/settings/GlobalSetting.h"

#include "ui/settings/DataFolder.h"

namespace pictavo {

namespace {

std::filesystem::path preparedConfigPath()
{
    EnsureDataFolder();
    return ConfigIniPath();
}

} // namespace

GlobalSetting& GlobalSetting::Instance()
{
    // A function-local static is initialised only once, even when threads race to the first call.
    static GlobalSetting instance(preparedConfigPath());
    return instance;
}

GlobalSetting::GlobalSetting(const std::filesystem::path& iniPath)
{
    Open(iniPath);
    Load();
}

void GlobalSetting::Load()
{
    SetSection(kSection);
    doneOpenFile = GetBool("doneOpenFile");
    doneCreatDir = GetBool("doneCreatDir");
}

bool GlobalSetting::Save()
{
    // Each call selects the section again because the section is shared state of the holder.
    SetSection(kSection);
    bool a = WriteBool("doneOpenFile", doneOpenFile);
    // Both writes run even when the first one fails.
    bool b = WriteBool("doneCreatDir", doneCreatDir);
    return a && b;
}

} // namespace pictavo
