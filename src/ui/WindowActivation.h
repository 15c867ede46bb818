#pragma once
// Bringing a top-level window to the front, passing on the desktop's activation token (from
// the process that asked for it) so that the window system lets it come forward.
#include <string>

class QWidget;

namespace pictavo {

// Shows the window normally (restoring it when minimised), raises and activates it.
void BringWindowToFront(QWidget* window, const std::string& activationToken);

} // namespace pictavo
