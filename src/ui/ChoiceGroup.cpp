/*
 * Binds named radio buttons under one widget into an exclusive QButtonGroup and maps between
 * buttons and ids both ways: GroupChoices reports the user's pick as an id, and ShowChoice checks
 * the button for an id given from code.
 */
#include "ui/ChoiceGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QWidget>

namespace pictavo {

QButtonGroup* GroupChoices(QWidget* root, std::span<const char* const> names, std::function<void(int)> chosen)
{
    auto* group = new QButtonGroup(root);
    group->setExclusive(true);
    int place = 0;
    for (const char* name : names) {
        auto* radio = root->findChild<QRadioButton*>(QLatin1String(name));
        // The place counts every name, found or not, so later buttons keep their index in names.
        const int position = place++;
        if (!radio)
            continue;
        const QVariant data = radio->property("data");
        group->addButton(radio, data.isValid() ? data.toInt() : position);
    }
    if (chosen)
        QObject::connect(group, &QButtonGroup::idToggled, root, [chosen = std::move(chosen)](int id, bool on) {
            if (on)
                chosen(id);
        });
    return group;
}

void ShowChoice(QButtonGroup* group, int id)
{
    if (!group)
        return;
    // Checking a known id unchecks the others through exclusivity and also runs chosen.
    if (QAbstractButton* button = group->button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button: it lets go only while not exclusive.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

} // namespace pictavo
