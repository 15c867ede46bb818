#pragma once
// Base of the program's modal dialogs: the layout by name, the modal stack, the dimming mask
// over the parent, and the message layer (WM_CLOSE and posted messages).
#include "ui/Messages.h"
#include "ui/dialogs/ModalStack.h"

#include <QDialog>
#include <QPointer>

namespace pictavo {

class CDlgMask;

class SDlgBase : public QDialog, public IDlgRecall, public MessageTarget {
    Q_OBJECT

public:
    // Loads the named layout into the dialog (texts translated).
    explicit SDlgBase(const QString& layout);
    ~SDlgBase() override;

    // Runs the dialog modally over `parent` (null: the desktop) and returns its result code.
    virtual int DoModal(QWidget* parent);
    // Over the parent the modal stack names; the newest top window when that is the desktop.
    virtual int DoModal();
    // Ends the dialog: leaves the modal stack (recalling later dialogs) and the modal loop.
    virtual void EndDialog(int code);

    void Recall() override { EndDialog(kRecalledResult); }
    QWidget* Handle() const override { return const_cast<SDlgBase*>(this); }

    LRESULT DispatchMessage(Message& msg) override;

    template <class T>
    T* Find(const char* name) const { return findChild<T*>(QLatin1String(name)); }

    bool maskAllowed = true;
    bool maskEnabled = true;
    bool inModalLoop = false;
    // The mask shown behind the dialog while it runs, if any.
    QWidget* Mask() const;
    QWidget* ModalParent() const { return parent_; }

protected:
    virtual LRESULT OnMessage(Message& msg, bool& handled);
    void done(int code) override;
    void reject() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Buttons named "btn_close" end the dialog with IDCLOSE; connects them.
    void ConnectCloseButtons();

private:
    void PlaceOver(QWidget* owner);

    QPointer<QWidget> parent_;
    QPointer<CDlgMask> mask_;
};

// The dimming mask: a child of the parent window covering its visible area with rounded
// corners (the parent's "cornerRadius" and "shadowMargin" properties, 0 when maximised).
class CDlgMask : public QWidget {
    Q_OBJECT

public:
    explicit CDlgMask(QWidget* parent);
    void Fit();
    int Radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int radius_ = 0;
};

} // namespace pictavo
