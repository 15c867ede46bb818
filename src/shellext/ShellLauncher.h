#pragma once
// Writes the hand-off file for a chosen menu entry and starts the program with it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pictavo {

// How the program is started: the classic menus start it directly, the submenu form through
// the shell (in the background), as the desktop's own launchers would.
enum class LaunchStart { Direct, ThroughShell };

inline constexpr int kLaunchStarted = 0;
// Returned for every failure (the value of the platform's "invalid argument" result).
inline constexpr int kLaunchInvalidArg = static_cast<int>(0x80070057u);

inline constexpr const char* kMsgNoFolder = "获取目录异常";
inline constexpr const char* kMsgIncomplete = "检测到程序不完整，请重新下载安装！";
inline constexpr const char* kMsgUnsupported = "不支持该文件格式";

struct LaunchEnv {
    std::filesystem::path helperFolder;              // where the program is looked for
    std::function<void(const std::string&)> message; // shows a message box
};

// The helper's own folder and the desktop message box.
LaunchEnv DefaultLaunchEnv();

// Starts the program for command `type` (1 to 4) on `paths`: finds the program, writes the
// hand-off file (its folder is created when missing) and starts "<program> <key> <name>".
// Messages, in the user's language: "获取目录异常" without a helper folder, "检测到程序不完整，
// 请重新下载安装！" when the program is missing or does not start, or the hand-off folder cannot
// be made, and "文件路径编码无效" with the path when a path is not valid UTF-8. An unwritable hand-off
// file gives no message. Returns kLaunchStarted, else kLaunchInvalidArg (nothing started and
// no hand-off file left behind).
int LaunchProgram(int type, const std::vector<std::string>& paths, LaunchStart start, const LaunchEnv& env);

// Starts the program without arguments (same messages for the folder and the program).
int StartProgramPlain(const LaunchEnv& env);

} // namespace pictavo
