#pragma once
// The toast: a short message over the current window that fades out by itself. One per
// process, created hidden at start-up and only shown and hidden afterwards.
#include "ui/dialogs/SDlgBaseWnd.h"

#include <QStringList>

namespace pictavo {

class SDlgToastOwn : public SDlgBaseWnd {
    Q_OBJECT

public:
    static constexpr int kTimerFade = 1;
    static constexpr float kDisplayMs = 1000.0f;
    static constexpr float kStepMs = 10.0f;
    static constexpr float kFadeMs = 200.0f;

    SDlgToastOwn();
    ~SDlgToastOwn() override;

    // The process's toast; null before start-up made it or after it was destroyed.
    static SDlgToastOwn* Instance();
    static void SetInstance(SDlgToastOwn* toast);

    // Shows `text` (already translated; '\n' separates lines) with the icon named `iconSkin`
    // ("" for none) for one second, then fades it out. A second call restarts the display.
    void Show(const QString& text, const QString& iconSkin = QStringLiteral("toast_ok"));

    // One timer step (normally every 10 ms).
    void Tick();
    float TimeLeft() const { return timeLeft_; }
    QStringList Lines() const { return lines_; }
    QString IconSkin() const { return iconSkin_; }

protected:
    LRESULT OnMessage(Message& msg, bool& handled) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Rebuild();

    QStringList lines_;
    QString iconSkin_;
    float timeLeft_ = kDisplayMs;
    float step_ = kStepMs;
};

// Shows the toast when there is one.
void ShowToast(const QString& text, const QString& iconSkin = QStringLiteral("toast_ok"));

} // namespace pictavo
