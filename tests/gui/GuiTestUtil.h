#pragma once
// Helpers of the window tests: a private data and runtime folder per test program, and
// answers to modal dialogs given from inside their modal loop.
#include "ui/dialogs/ModalStack.h"
#include "ui/dialogs/SDlgBase.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace pictavo::test {

// Points PICTAVO_DATA_DIR and XDG_RUNTIME_DIR into a fresh temporary folder.
class PrivateFolders {
public:
    PrivateFolders()
    {
        qputenv("PICTAVO_DATA_DIR", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

inline SDlgBase* NewestDialog()
{
    const auto& dialogs = CModalStack::Instance().Dialogs();
    return dialogs.empty() ? nullptr : dynamic_cast<SDlgBase*>(dialogs.back());
}

// Runs `action` on the next dialog that opens, from inside its modal loop. A timer (never a
// posted call) keeps looking until the modal stack has grown.
inline void OnNextDialog(std::function<void(SDlgBase*)> action)
{
    const std::size_t before = CModalStack::Instance().Dialogs().size();
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, before, action] {
        if (CModalStack::Instance().Dialogs().size() <= before)
            return;
        timer->stop();
        timer->deleteLater();
        if (SDlgBase* dialog = NewestDialog())
            action(dialog);
    });
    timer->start();
}

// Clicks the named button of the next dialog; records the dialog's texts in `seen`.
inline void ClickInNextDialog(const QString& button, QStringList* seen = nullptr)
{
    OnNextDialog([button, seen](SDlgBase* dialog) {
        if (seen) {
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isVisible())
                    seen->append(b->text());
                else if (w->property("class").toString() == QLatin1String("cls_tip_txt"))
                    seen->append(w->accessibleName());
            }
            seen->append(dialog->windowTitle());
        }
        if (auto* b = dialog->findChild<QAbstractButton*>(button))
            b->click();
        else
            dialog->Recall();
    });
}

// Clicks every ordered pair of the radio buttons named `names` below `root` (one, then the
// other), as a person does. After each click the button clicked must be the only one checked,
// and `chosen`, given its place in `names`, checks what the panel made of it.
inline void ClickEveryPair(QWidget* root, const std::vector<const char*>& names, const std::function<void(int)>& chosen)
{
    const auto click = [&](std::size_t index) {
        auto* radio = root->findChild<QAbstractButton*>(QLatin1String(names[index]));
        QVERIFY2(radio, names[index]);
        radio->click();
        for (std::size_t other = 0; other < names.size(); ++other)
            QVERIFY2(root->findChild<QAbstractButton*>(QLatin1String(names[other]))->isChecked() == (other == index),
                     qPrintable(QStringLiteral("%1 after a click on %2").arg(QLatin1String(names[other]), QLatin1String(names[index]))));
        chosen(static_cast<int>(index));
    };
    for (std::size_t first = 0; first < names.size(); ++first)
        for (std::size_t second = 0; second < names.size(); ++second) {
            if (first == second)
                continue;
            click(first);
            if (QTest::currentTestFailed())
                return;
            click(second);
            if (QTest::currentTestFailed())
                return;
        }
}

// Stand-ins for the desktop's launchers (gdbus, xdg-open, gio), alone on PATH while this lives:
// each adds its name and arguments as a line to a log and exits with `exitCode`.
class FakeDesktop {
public:
    explicit FakeDesktop(int exitCode) : oldPath_(qgetenv("PATH"))
    {
        for (const char* name : {"gdbus", "xdg-open", "gio"}) {
            QFile script(dir_.filePath(QLatin1String(name)));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\nexit %2\n")
                             .arg(dir_.filePath(QStringLiteral("log")))
                             .arg(exitCode)
                             .toUtf8());
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    ~FakeDesktop() { qputenv("PATH", oldPath_); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // The launchers run so far, one line each: name and arguments.
    QStringList Calls() const
    {
        QFile log(dir_.filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

// Waits, the event loop running, until the next dialog has opened; records its lines and title
// in `seen` and closes it with `button`. A generous guard ends the wait when none opens.
inline void AnswerNextDialog(const QString& button, QStringList* seen)
{
    auto lines = std::make_shared<QStringList>();
    auto answered = std::make_shared<bool>(false);
    OnNextDialog([button, lines, answered](SDlgBase* dialog) {
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->property("class").toString() == QLatin1String("cls_tip_txt"))
                lines->append(w->accessibleName());
        lines->append(dialog->windowTitle());
        if (auto* b = dialog->findChild<QAbstractButton*>(button))
            b->click();
        else
            dialog->Recall();
        *answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(*answered, 60000);
    *seen = *lines;
}

} // namespace pictavo::test
