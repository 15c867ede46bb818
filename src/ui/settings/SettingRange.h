#pragma once
// Range-checked integer settings: each module lists its keys as rows of (key, default, minimum,
// maximum); a value read outside its row's range becomes the default.
#include "ui/settings/CFileIni.h"

#include <span>
#include <string_view>
#include <vector>

namespace pictavo {

struct SettingRange {
    std::string_view key;
    int def;
    int min;
    int max;

    // `value` when min <= value <= max, else the default.
    constexpr int Check(int value) const { return value < min || value > max ? def : value; }
};

// The row's key read with GetInt from the holder's current section, then checked.
int LoadSetting(const CFileIni& ini, const SettingRange& row);
// Every row in order, as LoadSetting reads it.
std::vector<int> LoadSettings(const CFileIni& ini, std::span<const SettingRange> rows);

} // namespace pictavo
