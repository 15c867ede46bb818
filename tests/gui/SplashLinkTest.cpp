// The loading-screen link: start, greeting, lines, finish, and the failures.
#include "GuiTestUtil.h"

#include "app/SplashLink.h"
#include "loading/LoadingScreen.h"

#include <QLocalServer>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

using namespace pictavo;
using namespace pictavo::test;

class SplashLinkTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;

    std::filesystem::path Socket() const { return folders_.Path(QStringLiteral("run/loading.sock")).toStdString(); }
    std::string Log() const { return folders_.Path(QStringLiteral("fake.log")).toStdString(); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private slots:
    void init()
    {
        qputenv("FAKE_LOADING_LOG", QByteArray::fromStdString(Log()));
        std::filesystem::remove(Log());
    }

    void missingProgram()
    {
        SplashLink link(folders_.Path(QStringLiteral("nowhere/TovrikSetupLoading")).toStdString(), Socket());
        QCOMPARE(link.Start(), SplashLink::kProgramMissing);
        QVERIFY(!link.Running());
        link.SetState("加载中...");
        link.SetProgress(50);
        link.Finish(); // returns at once
    }

    // Greeting, the lines in order (negative progress as 0), "exit:" and a clean end.
    void protocol()
    {
        qputenv("FAKE_LOADING_MODE", "hello");
        SplashLink link(FAKE_LOADING, Socket());
        QCOMPARE(link.Start(), SplashLink::kStarted);
        QVERIFY(link.Greeted());
        link.SetState("加载中...");
        link.SetProgress(-5);
        link.SetProgress(100);
        link.Finish();
        QVERIFY(!link.Running());
        QVERIFY(WIFEXITED(link.ExitStatus()) && WEXITSTATUS(link.ExitStatus()) == 0);
        const std::string log = Read(Log());
        QVERIFY(log.find("arg:--pipename\narg:" + Socket().string() + "\narg:--pid\narg:" + std::to_string(::getpid()) +
                         "\narg:--resoure_dir\narg:loading_uires\n") != std::string::npos);
        QVERIFY(log.find("state:加载中...\nprogress:0\nprogress:100\nexit:\n") != std::string::npos);
        const auto& cmd = link.CommandLine();
        QCOMPARE(cmd.size(), std::size_t(7));
        QCOMPARE(QString::fromStdString(cmd[1]), QStringLiteral("--pipename"));
    }

    // No greeting in time (a late one, or more than the five bytes): the screen is ended
    // and start-up goes on.
    void noGreeting_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("late") << QByteArray("silent");
        QTest::newRow("more than hello") << QByteArray("chatty");
    }

    void noGreeting()
    {
        QFETCH(QByteArray, mode);
        qputenv("FAKE_LOADING_MODE", mode);
        SplashLink link(FAKE_LOADING, Socket());
        link.greetingTimeout = std::chrono::milliseconds(400);
        link.pollInterval = std::chrono::milliseconds(20);
        QCOMPARE(link.Start(), SplashLink::kStarted);
        QVERIFY(!link.Greeted());
        QVERIFY(!link.Running());
        QVERIFY(WIFSIGNALED(link.ExitStatus()));
        link.SetProgress(10); // fails silently
        link.Finish();
    }

    // Our own loading screen, offscreen: it greets, takes the lines and ends on "exit:".
    void realLoadingScreen()
    {
        SplashLink link(REAL_LOADING, Socket());
        // A loaded machine, or fonts met for the first time, can slow a real window down.
        link.greetingTimeout = std::chrono::milliseconds(20000);
        link.exitTimeout = std::chrono::milliseconds(20000);
        QCOMPARE(link.Start(), SplashLink::kStarted);
        QVERIFY(link.Greeted());
        link.SetState("加载中...");
        link.SetProgress(30);
        link.SetProgress(100);
        link.Finish();
        QVERIFY(!link.Running());
        QVERIFY(WIFEXITED(link.ExitStatus()));
        QCOMPARE(WEXITSTATUS(link.ExitStatus()), 0);
    }

    // "exit:" can be read while the screen is still being shown, before its event loop runs:
    // the screen must still end once the loop starts, not wait for the program to kill it.
    void exitBeforeTheLoopRuns()
    {
        QLocalServer server;
        QLocalServer::removeServer(QString::fromStdString(Socket().string()));
        QVERIFY(server.listen(QString::fromStdString(Socket().string())));
        loading::LoadingScreen screen(server.fullServerName());
        screen.Apply({loading::Command::Exit, {}, 0});
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The screen ends when its link goes away without "exit:" (the program ended early).
    void endsWithTheProgram()
    {
        qputenv("FAKE_LOADING_MODE", "hello");
        auto link = std::make_unique<SplashLink>(FAKE_LOADING, Socket());
        QCOMPARE(link->Start(), SplashLink::kStarted);
        const pid_t pid = link->Pid();
        QVERIFY(pid > 0);
        link.reset();
        QCOMPARE(::kill(pid, 0), -1); // ended and reaped
        QVERIFY(!std::filesystem::exists(Socket()));
    }
};

QTEST_MAIN(SplashLinkTest)
#include "SplashLinkTest.moc"
