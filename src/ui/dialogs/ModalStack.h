#pragma once
// The process's stack of open modal dialogs. While any is open, the registered top windows
// are disabled. Ending a dialog also ends every dialog opened after it (mode 0).
#include <QPointer>
#include <QWidget>

#include <vector>

namespace pictavo {

// A dialog that can be ended from outside.
class IDlgRecall {
public:
    virtual ~IDlgRecall() = default;
    // Ends the dialog with the result 100.
    virtual void Recall() = 0;
    // The dialog's window; null once it is gone.
    virtual QWidget* Handle() const = 0;
};

class CModalStack {
public:
    static CModalStack& Instance();

    // 0: removing a dialog recalls every later one; 1: only that dialog is removed.
    int mode = 0;

    void Push(IDlgRecall* dialog);
    void Remove(IDlgRecall* dialog);
    // Forgets a dialog that is being destroyed without recalling anything.
    void Forget(IDlgRecall* dialog);
    const std::vector<IDlgRecall*>& Dialogs() const { return dialogs_; }
    bool Contains(const IDlgRecall* dialog) const;

    void AddTopWindow(QWidget* window);
    void RemoveTopWindow(QWidget* window);
    void SetPreferredParent(QWidget* window) { preferred_ = window; }

    // The newest open dialog that is visible and not minimised; else the preferred parent
    // under the same condition; else the newest such top window; else null (the desktop).
    QWidget* ParentForDialog() const;
    // The newest registered top window, whatever its state.
    QWidget* NewestTopWindow() const;

private:
    void SetTopWindowsEnabled(bool enabled);

    std::vector<IDlgRecall*> dialogs_;
    std::vector<QPointer<QWidget>> topWindows_;
    QPointer<QWidget> preferred_;
};

bool IsShownWindow(const QWidget* window);

} // namespace pictavo
