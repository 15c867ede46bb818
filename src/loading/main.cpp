// TovrikSetupLoading --pipename SOCKET --pid PARENT [--resoure_dir DIR]
// The loading screen of the window program: connects to SOCKET, greets with "hello", shows
// the state and progress lines it receives, and ends on "exit:", when the connection closes
// or when its parent process ends.
#include "LoadingScreen.h"

#include <QApplication>
#include <QScreen>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* socketPath = nullptr;
    long parent = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pipename") == 0)
            socketPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--pid") == 0)
            parent = std::strtol(argv[i + 1], nullptr, 10);
        // "--resoure_dir" names a folder of pictures for the screen; this one draws itself.
    }
    if (!socketPath) {
        std::fprintf(stderr, "usage: %s --pipename SOCKET --pid PARENT [--resoure_dir DIR]\n", argv[0]);
        return 2;
    }
    // The screen never outlives the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (parent > 0 && ::getppid() != static_cast<pid_t>(parent))
        return 1;

    QApplication app(argc, argv);
    pictavo::loading::LoadingScreen screen(QString::fromLocal8Bit(socketPath));
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen.move(s->availableGeometry().center() - screen.rect().center());
    screen.show();
    return app.exec();
}
