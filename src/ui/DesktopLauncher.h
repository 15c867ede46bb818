#pragma once
// The desktop's launchers: the file manager over D-Bus, else xdg-open or gio, started without
// waiting for them.
#include <functional>
#include <string>

namespace pictavo {

// What became of a request to the desktop: called once, true when a program took it (it
// ended well or still runs after a few seconds), false when every launcher failed or none
// could be started. Called on a thread of the launcher's own, or before the call returns
// when nothing could be started.
using LaunchOutcome = std::function<void(bool shown)>;

// Shows the file selected in the desktop's file manager, without waiting for it; false
// when no launcher could be started.
bool RevealInExplorer(const std::string& path, const LaunchOutcome& outcome = {});

enum class OpenFolderResult {
    Opened,     // a launcher was started on the folder
    Created,    // the folder was missing and has been created; nothing opened
    Failed,     // missing and could not be created: the caller shows "该目录不存在"
    NoLauncher, // the folder exists but no launcher could be started
};
// Opens an existing folder; a missing one is created and not opened. `outcome` is told only
// when the folder existed (Opened or NoLauncher).
OpenFolderResult OpenFolder(const std::string& path, const LaunchOutcome& outcome = {});

// Opens a file with the desktop's handler for its type (xdg-open, else gio); false when no
// launcher could be started.
bool OpenWithDesktop(const std::string& path, const LaunchOutcome& outcome = {});

} // namespace pictavo
