// The program itself, started as a user would: the maintenance call, and a second start that
// brings the first instance forward or hands it a file list.
#include "GuiTestUtil.h"

#include "app/HandOff.h"
#include "app/LaunchArgs.h"

#include <QProcess>

#include <filesystem>

using namespace pictavo;
using namespace pictavo::test;

namespace {

const QString kProgram = QStringLiteral(PICTAVO_BINARY_DIR "/src/app/pictavo");

int Run(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private slots:
    // Split over four arguments, the code needs no window: without any usable platform the
    // program still ends with 0.
    void maintenanceCall()
    {
        const QString code = QString::fromStdString(BuiltInMaintenanceCode());
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        QCOMPARE(Run({code.mid(0, 8), code.mid(8, 8), code.mid(16, 8), code.mid(24)}, env), 0);
    }

    void secondStart()
    {
        QProcess first;
        first.setProcessEnvironment(Environment());
        first.start(kProgram, {});
        QVERIFY(first.waitForStarted());
        const std::filesystem::path socket = folders_.Path(QStringLiteral("run/Pictavo/handoff.sock")).toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(socket), 30000);

        // Without arguments: the first instance is asked to come forward; no second window.
        QCOMPARE(Run({}, Environment()), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // With a module key and a hand-off file: the first instance reads and deletes it.
        const auto written = WriteHandOffFile({"/tmp/nothing-here.pdf"});
        QVERIFY(written.ok());
        QCOMPARE(Run({QStringLiteral("no-such-module"), QString::fromStdString(written.name)}, Environment()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(HandOffFolder() / written.name), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(20000));
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
