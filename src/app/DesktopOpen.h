#pragma once
// What the window asks of the desktop's file manager, and the box that tells the user when
// nothing on the desktop could do it.
#include "framework/Naming.h"

#include <string>

namespace pictavo {

// The box's text; the path or folder follows on the next line.
inline constexpr const char* kTextNoFileManager = "无法启动文件管理器，请手动打开：";

// Shows the file selected in the file manager; a box with its path when no file manager
// shows it.
void RevealOrSay(const std::string& path);
// Opens an existing folder in the file manager; a box with its path when no file manager
// shows it. Returns what OpenFolder answered (a missing folder is made, not opened).
OpenFolderResult OpenFolderOrSay(const std::string& folder);

} // namespace pictavo
