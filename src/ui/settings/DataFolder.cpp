/*
 * Resolves the per-user data folder and its config.ini from the environment, falling back to the
 * account's home entry when HOME is not set. EnsureDataFolder creates both on request through
 * CFileIni::Open, and the desktop folder comes from Qt's standard locations.
 */
#include "ui/settings/DataFolder.h"

#include "ui/settings/CFileIni.h"

#include <QStandardPaths>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value && *value ? value : nullptr;
}

fs::path homeFolder()
{
    if (const char* home = nonEmptyEnv("HOME"))
        return home;
    // Used only when HOME is unset or empty; "/" is the last resort.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

fs::path DataFolder()
{
    if (const char* dir = nonEmptyEnv("PICTAVO_DATA_DIR"))
        return dir;
    if (const char* xdg = nonEmptyEnv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "Pictavo";
    return homeFolder() / ".local" / "share" / "Pictavo";
}

fs::path ConfigIniPath()
{
    return DataFolder() / "config.ini";
}

bool EnsureDataFolder()
{
    std::error_code ec;
    fs::create_directories(DataFolder(), ec);
    CFileIni ini;
    int rc = ini.Open(ConfigIniPath());
    // Checking for a regular file catches a directory at the config path, for which Open returns 1
    // just as for an existing file.
    return (rc == 0 || rc == 1) && fs::is_regular_file(ConfigIniPath(), ec);
}

std::string DesktopFolder()
{
    std::string dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    if (dir.empty())
        dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
    // An empty result stays empty; no '/' is added to it.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

} // namespace pictavo
