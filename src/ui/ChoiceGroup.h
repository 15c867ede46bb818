#pragma once
// One set of choices shown as radio buttons. Qt's auto-exclusivity only spans the buttons of one
// parent widget, and layouts put a set's buttons into several rows; a button group keeps the set
// exclusive wherever its buttons sit.
#include <functional>
#include <span>

class QButtonGroup;
class QWidget;

namespace pictavo {

// Groups the radio buttons named `names` below `root`. A button's id is its "data" property, or
// its place in `names` when it has none. `chosen` runs with the id whenever a button becomes
// checked. Names not found are skipped. The group belongs to `root`.
QButtonGroup* GroupChoices(QWidget* root, std::span<const char* const> names,
                           std::function<void(int)> chosen = {});

// Checks the button of `id`; an id no button carries leaves them all unchecked.
void ShowChoice(QButtonGroup* group, int id);

} // namespace pictavo
