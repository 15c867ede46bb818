#pragma once
// The per-user data folder: settings files, the module folders and "temp".
#include <filesystem>
#include <string>

namespace pictavo {

// $PICTAVO_DATA_DIR when set, else $XDG_DATA_HOME/Pictavo (an absolute XDG_DATA_HOME only),
// else ~/.local/share/Pictavo. Read from the environment on every call; creates nothing.
std::filesystem::path DataFolder();
// DataFolder()/config.ini, the file of the section "PUBLIC".
std::filesystem::path ConfigIniPath();
// Creates the data folder and an empty config.ini (byte-order mark only) when they are
// missing. False when either cannot be created.
bool EnsureDataFolder();
// The user's desktop folder (the home folder when there is none), with a trailing '/': the
// default custom output folder of every module.
std::string DesktopFolder();

} // namespace pictavo
