#pragma once
// The launcher's message boxes.
#include <filesystem>
#include <string>

namespace pictavo {

// The message-box program of our own, looked for next to the helper.
inline constexpr const char* kMessageProgramName = "pictavo-shell-message";

// Writes `text` to stderr and, when a display is there, shows it in an information box
// captioned "Korvane": the desktop's own (kdialog on KDE Plasma, zenity elsewhere, the other
// one when that is missing), else ours from `helperFolder`. Waits until the box is closed. The
// text travels as one argument or on standard input, never through a shell.
void ShowShellMessage(const std::string& text, const std::filesystem::path& helperFolder);

} // namespace pictavo
