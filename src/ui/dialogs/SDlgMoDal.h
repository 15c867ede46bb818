#pragma once
// The busy mask: a dark veil with an animation and a text over the main window's content,
// shown and hidden only through the main window's busy count.
#include "ui/dialogs/SDlgBaseWnd.h"

class QMovie;

namespace pictavo {

class SDlgMoDal : public SDlgBaseWnd {
    Q_OBJECT

public:
    // A child of `owner` that covers its content (the owner's "shadowMargin" left free).
    explicit SDlgMoDal(QWidget* owner);
    // Follows the owner's size.
    void Fit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMovie* movie_ = nullptr;
};

} // namespace pictavo
