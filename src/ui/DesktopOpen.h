#pragma once
// What the window asks of the desktop (the file manager, the handler for the help pages) and
// the box that tells the user when nothing on the desktop could do it.
#include "ui/DesktopLauncher.h"

#include <string>

namespace pictavo {

// The main menu's entry and the failed-files dialog's button that open the help.
inline constexpr const char* kTextHelp = "使用帮助";
inline constexpr const char* kTextFailuresHelp = "失败原因说明";
// Texts of the boxes; the path or folder follows on the next line.
inline constexpr const char* kTextNoFileManager = "无法启动文件管理器，请手动打开：";
inline constexpr const char* kTextNoHelpViewer = "无法打开帮助页面，请用浏览器打开：";

// The pages of the help that ships with the program (docs/help, installed beside the program
// in "help/zh" and "help/en").
enum class HelpPage { Start, ImageModes, FailedFiles };
// The page's file name, such as "image.html".
const char* HelpPageName(HelpPage page);
// The page in the window's language below the program's folder.
std::string HelpPagePath(HelpPage page);

// Opens the page with the desktop's handler for web pages; a box with the page's path when
// nothing can open it. With `wait`, returns only once that is known (the program is about
// to end).
void OpenHelpPage(HelpPage page, bool wait = false);
// Shows the file selected in the file manager; a box with its path when no file manager
// shows it.
void RevealOrSay(const std::string& path);
// Opens an existing folder in the file manager; a box with its path when no file manager
// shows it. Returns what OpenFolder answered (a missing folder is made, not opened).
OpenFolderResult OpenFolderOrSay(const std::string& folder);

} // namespace pictavo
