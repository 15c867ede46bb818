// A stand-in loading screen for the protocol tests. FAKE_LOADING_MODE:
//   hello   greet, then write every received line to FAKE_LOADING_LOG until "exit:"
//   silent  connect and never greet (waits until it is ended)
//   chatty  send more than the greeting at once
// Arguments as the real one: --pipename SOCKET --pid PARENT --resoure_dir DIR.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* socketPath = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--pipename") == 0)
            socketPath = argv[i + 1];
    const char* mode = std::getenv("FAKE_LOADING_MODE");
    const char* logPath = std::getenv("FAKE_LOADING_LOG");
    if (!socketPath || !mode)
        return 2;
    if (logPath) {
        // The command line first, one argument a line.
        if (FILE* log = std::fopen(logPath, "w")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(log, "arg:%s\n", argv[i]);
            std::fclose(log);
        }
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath, sizeof(addr.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return 3;
    const std::string m = mode;
    if (m == "chatty") {
        [[maybe_unused]] auto n = ::write(fd, "hello, world", 12);
    } else if (m == "hello") {
        [[maybe_unused]] auto n = ::write(fd, "hello", 5);
    }
    // Read until the program closes the connection or says "exit:".
    std::string received;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof(buf))) > 0) {
        received.append(buf, static_cast<std::size_t>(n));
        if (logPath) {
            if (FILE* log = std::fopen(logPath, "a")) {
                std::fwrite(buf, 1, static_cast<std::size_t>(n), log);
                std::fclose(log);
            }
        }
        if (received.find("exit:\n") != std::string::npos)
            return 0;
    }
    if (m == "silent")
        ::pause();
    return 0;
}
