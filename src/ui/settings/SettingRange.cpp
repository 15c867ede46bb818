/*
 * Reads each setting row with GetInt and replaces an out-of-range value by the default.
 */
#include "ui/settings/SettingRange.h"

namespace pictavo {

int LoadSetting(const CFileIni& ini, const SettingRange& row)
{
    // Example: row {key, 5, 1, 10} and a stored 42 give 5.
    return row.Check(ini.GetInt(row.key, row.def));
}

std::vector<int> LoadSettings(const CFileIni& ini, std::span<const SettingRange> rows)
{
    std::vector<int> values;
    values.reserve(rows.size());
    for (const SettingRange& row : rows)
        values.push_back(LoadSetting(ini, row));
    return values;
}

} // namespace pictavo
