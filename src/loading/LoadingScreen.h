#pragma once
// The loading screen's window and its side of the line protocol.
#include <QByteArray>
#include <QWidget>

class QLabel;
class QLocalSocket;
class QProgressBar;

namespace pictavo::loading {

// What one received line asks for.
struct Command {
    enum Kind { None, State, Progress, Exit } kind = None;
    QString text;  // State
    int value = 0; // Progress, clamped to 0..100
};
// "state:TEXT", "progress:N", "exit:" (the line without its LF); anything else is None.
Command ParseLine(const QByteArray& line);

class LoadingScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoadingScreen(const QString& socketPath);
    // Carries out one command (shown state, progress, or the end).
    void Apply(const Command& command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnReadyRead();

    QLocalSocket* socket_;
    QByteArray pending_;
    QLabel* state_;
    QProgressBar* bar_;
};

} // namespace pictavo::loading
