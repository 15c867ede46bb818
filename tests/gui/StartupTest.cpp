// The program itself, started as a user would: the maintenance call, and a second start that
// brings the first instance forward or hands it a file list.
#include "GuiTestUtil.h"

#include "app/HandOff.h"
#include "app/LaunchArgs.h"

#include <QProcess>

#include <filesystem>
#include <fstream>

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

    // The usage and the version are printed without a window, so without a display too.
    void helpAndVersionNeedNoWindow()
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        for (const QString& arg : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version")}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(kProgram, {arg});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            const QByteArray out = p.readAllStandardOutput();
            QVERIFY2(out.startsWith(arg == QLatin1String("--version") ? "pictavo " : "Usage: pictavo"), out.constData());
        }
    }

    // The maintenance call of an installed program also rebuilds the desktop databases of
    // the prefix it is installed in.
    void maintenanceRefreshesInstalledPrefix()
    {
        const std::filesystem::path prefix = folders_.Path(QStringLiteral("prefix")).toStdString();
        const std::filesystem::path program = prefix / "libexec" / "pictavo" / "pictavo";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::create_directories(prefix / "share" / "applications");
        std::filesystem::copy_file(kProgram.toStdString(), program);
        std::ofstream(prefix / "share" / "applications" / "pictavo.desktop")
            << "[Desktop Entry]\nType=Application\nName=Pictavo\nExec=pictavo %F\nMimeType=application/pdf;\n";
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("HOME"), folders_.Path(QStringLiteral("home")));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        const QString code = QString::fromStdString(BuiltInMaintenanceCode());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(program.string()), {code.mid(0, 8), code.mid(8, 8), code.mid(16, 8), code.mid(24)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(std::filesystem::exists(prefix / "share" / "applications" / "mimeinfo.cache"));
    }

    // Neither the runtime folder nor the fallback in the data folder can be used: the program
    // says why on stderr (and in a box, which stays open here) instead of ending silently.
    void noRuntimeFolderIsReported()
    {
        const std::filesystem::path root = folders_.Path(QStringLiteral("blocked")).toStdString();
        std::filesystem::create_directories(root / "data");
        std::ofstream(root / "Pictavo") << "a file, not a folder";
        std::ofstream(root / "data" / "run") << "a file too";
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(root.string()));
        env.insert(QStringLiteral("PICTAVO_DATA_DIR"), QString::fromStdString((root / "data").string()));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kProgram, {});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("no private runtime folder"), 30000);
        QVERIFY(err.contains(QByteArray::fromStdString((root / "data" / "run").string())));
        if (p.state() == QProcess::Running) {
            p.kill();
            p.waitForFinished(20000);
        } else {
            QCOMPARE(p.exitCode(), 1);
        }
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
