/*
 * Gathers the regular files at or below a path into a flat list. Walk reads each folder's names
 * through SortedNames and enters a subfolder as soon as its name comes up. One set of (device,
 * inode) pairs is shared across the whole walk, so that no folder is entered twice.
 */
#include "framework/FileList.h"

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace pictavo {
namespace {

using FolderSet = std::set<std::pair<dev_t, ino_t>>;

std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void Walk(const std::string& folder, std::vector<std::string>& out, FolderSet& seen)
{
    for (const std::string& name : SortedNames(folder)) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            continue; // vanished, or a dangling link
        if (S_ISDIR(st.st_mode)) {
            // A link back to a folder already walked would loop or list files twice.
            if (seen.insert({st.st_dev, st.st_ino}).second)
                Walk(path, out, seen);
        } else if (S_ISREG(st.st_mode)) {
            out.push_back(path);
        }
    }
}

} // namespace

void CollectPaths(const std::string& path, std::vector<std::string>& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        out.push_back(path);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    std::string folder = path;
    // A trailing slash is dropped so that joined paths get a single separator ("pics/" gives
    // "pics/a.jpg"). The root "/" is kept as it is, and Walk joins it specially.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The starting folder is seeded into the set, so a link inside it that points back to it is
    // not walked again.
    FolderSet seen{{st.st_dev, st.st_ino}};
    Walk(folder, out, seen);
}

} // namespace pictavo
