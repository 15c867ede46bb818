#pragma once
// The launcher's message boxes.
#include <string>

namespace pictavo {

// Writes `text` to stderr and, when a display is there, shows it in an information box
// captioned "Korvane" through the first of zenity, kdialog or xmessage that is installed. Waits
// until the box is closed. The text travels as one argument (or on standard input), never
// through a shell.
void ShowShellMessage(const std::string& text);

} // namespace pictavo
