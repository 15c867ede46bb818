#pragma once
// Progress on the desktop's launcher entry of the program (the Unity launcher API over D-Bus,
// which docks and task bars such as KDE's, Dash to Dock and Plank listen to). Without a
// listener nothing happens.
#include <QObject>

namespace pictavo {

class TaskbarProgress {
public:
    enum State { NoProgress, Normal, Paused, Error, Indeterminate };

    // The process's instance, created on first use.
    static TaskbarProgress& Instance();

    // value of total; reaching the total clears the progress display.
    void SetProgress(quint64 value, quint64 total);
    void SetState(State state);

    State CurrentState() const { return state_; }
    double Fraction() const { return fraction_; }

private:
    void Publish();

    State state_ = NoProgress;
    double fraction_ = 0.0;
};

} // namespace pictavo
