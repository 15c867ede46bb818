#pragma once
// The program's tooltips: shown 300 ms after the pointer rests on a control with a tooltip,
// for at most 5000 ms.
#include <QObject>

class QApplication;

namespace pictavo {

class CToolTipManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kShowDelayMs = 300;
    static constexpr int kShowTimeMs = 5000;

    // Installs the manager (and its style rule for the delay) on the application.
    static void Install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace pictavo
