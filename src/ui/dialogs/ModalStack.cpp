/*
 * Keeps the process-wide list of open modal dialogs in opening order, and the registered top
 * windows, which are disabled while the list is non-empty. Push appends and disables. Remove (a
 * normal end) and Forget (destruction) take a dialog out and re-enable the top windows once the
 * list is empty. ParentForDialog and NewestTopWindow choose where a new dialog goes. Top windows
 * and the preferred parent are QPointers, so deleted ones read as null; dialogs are raw pointers
 * and must leave through Remove or Forget.
 */
#include "ui/dialogs/ModalStack.h"

#include <algorithm>

namespace pictavo {

bool IsShownWindow(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized();
}

CModalStack& CModalStack::Instance()
{
    // Function-local static, created on first use.
    static CModalStack stack;
    return stack;
}

void CModalStack::Push(IDlgRecall* dialog)
{
    // Top windows are disabled again on every push, even when an earlier dialog already disabled
    // them.
    dialogs_.push_back(dialog);
    SetTopWindowsEnabled(false);
}

void CModalStack::Remove(IDlgRecall* dialog)
{
    const auto it = std::find(dialogs_.begin(), dialogs_.end(), dialog);
    if (it == dialogs_.end())
        return;
    // In mode 0 the dialog and every later one leave the list first, then the later ones are
    // recalled newest first. Their own Remove calls from EndDialog then find nothing and return.
    // Example: with A,B,C, Remove(A) empties the list, recalls C then B, and re-enables the top
    // windows.
    if (mode == 0) {
        std::vector<IDlgRecall*> later(it + 1, dialogs_.end());
        dialogs_.erase(it, dialogs_.end());
        for (auto r = later.rbegin(); r != later.rend(); ++r)
            if ((*r)->Handle())
                (*r)->Recall();
    } else {
        dialogs_.erase(it);
    }
    if (dialogs_.empty())
        SetTopWindowsEnabled(true);
}

void CModalStack::Forget(IDlgRecall* dialog)
{
    const auto it = std::find(dialogs_.begin(), dialogs_.end(), dialog);
    if (it == dialogs_.end())
        return;
    dialogs_.erase(it);
    if (dialogs_.empty())
        SetTopWindowsEnabled(true);
}

bool CModalStack::Contains(const IDlgRecall* dialog) const
{
    return std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end();
}

void CModalStack::AddTopWindow(QWidget* window)
{
    if (!window)
        return;
    if (std::find(topWindows_.begin(), topWindows_.end(), window) == topWindows_.end())
        topWindows_.emplace_back(window);
    // A window registered while a dialog is open starts disabled, like the others.
    if (!dialogs_.empty())
        window->setEnabled(false);
}

void CModalStack::RemoveTopWindow(QWidget* window)
{
    // Removes every entry for that window; an unknown window changes nothing.
    topWindows_.erase(std::remove(topWindows_.begin(), topWindows_.end(), window), topWindows_.end());
}

QWidget* CModalStack::ParentForDialog() const
{
    // The newest visible dialog wins, so a dialog opened from another dialog is placed over it.
    for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
        if (IsShownWindow((*it)->Handle()))
            return (*it)->Handle();
    if (IsShownWindow(preferred_))
        return preferred_;
    for (auto it = topWindows_.rbegin(); it != topWindows_.rend(); ++it)
        if (IsShownWindow(*it))
            return *it;
    return nullptr;
}

QWidget* CModalStack::NewestTopWindow() const
{
    // Null entries are windows already deleted, seen through their QPointer.
    for (auto it = topWindows_.rbegin(); it != topWindows_.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

void CModalStack::SetTopWindowsEnabled(bool enabled)
{
    for (const QPointer<QWidget>& window : topWindows_)
        if (window)
            window->setEnabled(enabled);
}

} // namespace pictavo
