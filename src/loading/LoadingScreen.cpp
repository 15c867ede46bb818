/*
 * Shows a small always-on-top window with a title, a state line and a progress bar, driven by text
 * lines from a local socket. The constructor connects to the socket path and sends "hello" once
 * connected. OnReadyRead buffers incoming bytes and cuts them at LF; each line goes through
 * ParseLine and then Apply, which sets the label, the bar or a queued exit. A closed connection
 * ends the program with 0, and a failed connection attempt ends it with 1.
 */
#include "LoadingScreen.h"

#include <QApplication>
#include <QLabel>
#include <QLocalSocket>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace pictavo::loading {

// Matching is by prefix. The "state:" text is everything after its 6 characters, decoded as UTF-8,
// and may be empty.
Command ParseLine(const QByteArray& line)
{
    Command c;
    if (line.startsWith("state:")) {
        c.kind = Command::State;
        c.text = QString::fromUtf8(line.mid(6));
    } else if (line.startsWith("progress:")) {
        c.kind = Command::Progress;
        bool ok = false;
        const int v = line.mid(9).trimmed().toInt(&ok);
        // A number outside 0..100 is clamped and a non-number becomes 0: "progress: 150" gives
        // 100, "progress:-5" gives 0, and "progress:x" gives 0.
        c.value = ok ? std::clamp(v, 0, 100) : 0;
    } else if (line == "exit:") {
        c.kind = Command::Exit;
    }
    return c;
}

// The lines can arrive while the screen is still being shown, before the event loop runs, and
// an exit asked then would be lost: the exit is queued so that the loop ends as soon as it runs.
static void Quit(int code)
{
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

LoadingScreen::LoadingScreen(const QString& socketPath)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      socket_(new QLocalSocket(this))
{
    // Keeps the corners outside the rounded rectangle of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowTitle(QStringLiteral("Korvane"));
    setAccessibleName(windowTitle());
    setFixedSize(420, 220);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(36, 36, 36, 32);
    lay->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Korvane"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 28px; font-weight: bold;"));
    state_ = new QLabel(this);
    state_->setAlignment(Qt::AlignCenter);
    state_->setStyleSheet(QStringLiteral("color: #E8F1FD; font-size: 14px;"));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setAccessibleName(QStringLiteral("progress"));
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,60); border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: #FFFFFF; border-radius: 3px; }"));
    // The stretches above and below centre the three widgets vertically.
    lay->addStretch(1);
    lay->addWidget(title);
    lay->addWidget(state_);
    lay->addWidget(bar_);
    lay->addStretch(1);

    // The greeting goes out only after the connection exists; flush pushes it without waiting for
    // the event loop.
    connect(socket_, &QLocalSocket::connected, this, [this] {
        socket_->write("hello", 5);
        socket_->flush();
    });
    connect(socket_, &QLocalSocket::readyRead, this, &LoadingScreen::OnReadyRead);
    // The program is gone or never listened: nothing more to show.
    connect(socket_, &QLocalSocket::disconnected, qApp, [] { Quit(0); });
    // An error while still connected does not end the screen here and is left to the disconnected
    // signal. Only a connection that never came up ends it with code 1.
    connect(socket_, &QLocalSocket::errorOccurred, qApp, [this](QLocalSocket::LocalSocketError) {
        if (socket_->state() != QLocalSocket::ConnectedState)
            Quit(1);
    });
    // Connecting is asynchronous; the outcome arrives through the signals connected above.
    socket_->connectToServer(socketPath);
}

void LoadingScreen::OnReadyRead()
{
    // One read may hold part of a line or several lines, so bytes are appended and kept until a LF
    // arrives.
    pending_ += socket_->readAll();
    qsizetype nl;
    while ((nl = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(nl);
        // Removes the line together with its LF, so the next search starts at the following line.
        pending_.remove(0, nl + 1);
        Apply(ParseLine(line));
    }
    // A line never ends: it is not ours.
    if (pending_.size() > 65536)
        pending_.clear();
}

void LoadingScreen::Apply(const Command& command)
{
    switch (command.kind) {
    case Command::State:
        state_->setText(command.text);
        break;
    case Command::Progress:
        bar_->setValue(command.value);
        break;
    case Command::Exit:
        // The exit is only queued, so any lines still in the buffer of this read are applied
        // before the loop ends.
        Quit(0);
        break;
    case Command::None:
        break;
    }
}

// Fills the whole widget with a diagonal gradient in a rectangle with 14-pixel corners and no
// outline.
void LoadingScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x17, 0x79, 0xE2));
    gradient.setColorAt(1, QColor(0x5B, 0x4C, 0xE0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect(), 14, 14);
}

} // namespace pictavo::loading
