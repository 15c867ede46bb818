// Single instance and hand-over: the frame parser, the lock, and the socket end to end.
#include "GuiTestUtil.h"

#include "app/CSingleExe.h"
#include "app/HandOffFrame.h"
#include "app/RuntimeFolder.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace pictavo;
using namespace pictavo::test;

namespace {

std::string Bytes(std::u16string_view units)
{
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Collects the frames the server thread delivers.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::u16string> frames;

    void Add(const std::u16string& payload)
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(payload);
        changed.notify_all();
    }
    // Waits until `count` frames have arrived (or a generous limit for a broken build).
    std::vector<std::u16string> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= count; });
        return frames;
    }
};

int Connect(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class HandOverTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;

private slots:
    // Split anywhere, even inside a marker or a code unit: the frame comes out whole, once.
    void splitFrames()
    {
        const std::string frame = EncodeFrame(u"pdf2image\nABCDEFGHijkl0123");
        for (std::size_t cut = 1; cut < frame.size(); ++cut) {
            CFrameParser parser;
            QVERIFY(parser.Feed(frame.substr(0, cut)).empty());
            const auto out = parser.Feed(frame.substr(cut));
            QCOMPARE(out.size(), std::size_t(1));
            QVERIFY(out[0] == u"pdf2image\nABCDEFGHijkl0123");
            QVERIFY(parser.Buffer().empty());
        }
        // Byte by byte.
        CFrameParser parser;
        std::vector<std::u16string> all;
        for (char c : frame)
            for (auto& f : parser.Feed(std::string(1, c)))
                all.push_back(f);
        QCOMPARE(all.size(), std::size_t(1));
    }

    // Two frames in one chunk come out in order; garbage before a start marker is dropped;
    // an unfinished frame waits.
    void joinedFramesAndGarbage()
    {
        CFrameParser parser;
        const auto out = parser.Feed(Bytes(u"junk") + EncodeFrame(u"a\nb") + Bytes(u"x||//y") + EncodeFrame(u"c\nd") +
                                     Bytes(u"//||open"));
        QCOMPARE(out.size(), std::size_t(2));
        QVERIFY(out[0] == u"a\nb");
        QVERIFY(out[1] == u"c\nd");
        QVERIFY(parser.Buffer() == u"//||open");
        QVERIFY(parser.Feed(Bytes(u"||//"))[0] == u"open");
        // An end marker without a start: everything up to it goes.
        QVERIFY(parser.Feed(Bytes(u"zz||//tail")).empty());
        QVERIFY(parser.Buffer() == u"tail");
        QVERIFY(parser.Feed(Bytes(u"more")).empty());
        QVERIFY(parser.Buffer().empty());
    }

    void oversizedBufferIsDropped()
    {
        CFrameParser parser;
        parser.Feed(Bytes(u"//||"));
        const std::string big((CFrameParser::kMaxBufferUnits + 10) * 2, 'a');
        QVERIFY(parser.Feed(big).empty());
        QVERIFY(parser.Buffer().empty());
    }

    void payloads()
    {
        const auto payload = ArgumentsPayload({"compresspdf", "Abc123", ""});
        QVERIFY(payload && *payload == u"compresspdf\nAbc123\n");
        const auto args = SplitArgumentsPayload(*payload);
        QVERIFY(args && *args == (std::vector<std::string>{"compresspdf", "Abc123", ""}));
        QVERIFY(!ArgumentsPayload({"bad\xff"}));
        QVERIFY(!ArgumentsPayload({std::string("nul\0x", 5)}));
        QVERIFY(SplitArgumentsPayload(u"") == std::vector<std::string>{""});
        const auto control = ParseControlPayload(ControlPayload({true, "token-1"}));
        QVERIFY(control && control->activate && control->token == "token-1");
        QVERIFY(!SplitArgumentsPayload(ControlPayload({false, "t"})));
        QVERIFY(!ParseControlPayload(u"pdf2image\nx"));
    }

    void lockAllowsOneInstance()
    {
        CSingleExe first;
        first.runtimeDir = folders_.Path(QStringLiteral("lock")).toStdString();
        std::filesystem::create_directories(first.runtimeDir);
        first.bringToFront = false;
        QVERIFY(first.Check());
        CSingleExe second;
        second.runtimeDir = first.runtimeDir;
        second.bringToFront = false;
        QVERIFY(!second.Check());
        QVERIFY(first.Release());
        QVERIFY(second.Check());
    }

    // A runtime folder that cannot be used (not a folder of ours) falls back to the one in the
    // data folder; when neither can be used the guard says so instead of claiming that
    // another instance runs.
    void runtimeFolderFallsBack()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray data = qgetenv("PICTAVO_DATA_DIR");
        const std::filesystem::path root = folders_.Path(QStringLiteral("fallback")).toStdString();
        std::filesystem::create_directories(root / "xdg");
        std::filesystem::create_directories(root / "data");
        std::ofstream(root / "xdg" / "Pictavo") << "a file, not a folder";
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((root / "xdg").string()));
        qputenv("PICTAVO_DATA_DIR", QByteArray::fromStdString((root / "data").string()));
        QCOMPARE(RuntimeFolder(), root / "data" / "run");
        {
            CSingleExe guard;
            guard.bringToFront = false;
            QVERIFY(guard.Check());
            QVERIFY(guard.problem.empty());
            QCOMPARE(guard.SocketPath(), root / "data" / "run" / "handoff.sock");
        }
        std::filesystem::remove_all(root / "data" / "run");
        std::ofstream(root / "data" / "run") << "a file too";
        QVERIFY(RuntimeFolder().empty());
        CSingleExe guard;
        guard.bringToFront = false;
        QVERIFY(!guard.Check());
        QVERIFY(!guard.problem.empty());
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("PICTAVO_DATA_DIR", data);
    }

    // The client's frames reach the server; pieces written apart are joined.
    void endToEnd()
    {
        const std::string path = folders_.Path(QStringLiteral("run/e2e.sock")).toStdString();
        Inbox inbox;
        CHandOffServer server(path, [&](const std::u16string& p) { inbox.Add(p); });
        QVERIFY(server.Start());
        QCOMPARE(SendHandOver(path, {"pdf2image", "ABCDEFGHabcdefgh"}, "tok", std::chrono::milliseconds(3000)),
                 HandOverResult::Sent);
        auto frames = inbox.WaitFor(2);
        QCOMPARE(frames.size(), std::size_t(2));
        QVERIFY(ParseControlPayload(frames[0])->token == "tok");
        QVERIFY(frames[1] == u"pdf2image\nABCDEFGHabcdefgh");

        // One frame in three writes with pauses the server cannot see past.
        const std::string frame = EncodeFrame(u"image2pdf\nZZZZ");
        const int fd = Connect(path);
        QVERIFY(fd >= 0);
        QVERIFY(::send(fd, frame.data(), 5, 0) == 5);
        QVERIFY(::send(fd, frame.data() + 5, 7, 0) == 7);
        QVERIFY(::send(fd, frame.data() + 12, frame.size() - 12, 0) == static_cast<ssize_t>(frame.size() - 12));
        ::close(fd);
        frames = inbox.WaitFor(3);
        QCOMPARE(frames.size(), std::size_t(3));
        QVERIFY(frames[2] == u"image2pdf\nZZZZ");
        server.Stop();
        QVERIFY(!std::filesystem::exists(path));
    }

    // Each connection is parsed on its own: what a bad sender leaves behind (an odd byte, half
    // a frame, garbage) goes with its connection and never shifts or swallows the next sender.
    void badSenderDoesNotSpoilTheNext()
    {
        const std::string path = folders_.Path(QStringLiteral("run/bad.sock")).toStdString();
        Inbox inbox;
        CHandOffServer server(path, [&](const std::u16string& p) { inbox.Add(p); });
        QVERIFY(server.Start());
        const std::string half = EncodeFrame(u"first");
        const struct {
            const char* label;
            std::string bytes;
            std::vector<std::u16string> delivered; // whole frames the bad sender did send
        } bad[] = {
            {"odd length", std::string("x", 1), {}},
            {"odd length after a frame", EncodeFrame(u"whole") + "y", {u"whole"}},
            {"half a frame", half.substr(0, 10), {}},
            {"half a frame, odd", half.substr(0, 11), {}},
            {"start marker only", Bytes(u"//||"), {}},
        };
        std::vector<std::u16string> expected;
        for (const auto& c : bad) {
            const int fd = Connect(path);
            QVERIFY2(fd >= 0, c.label);
            QVERIFY2(::send(fd, c.bytes.data(), c.bytes.size(), 0) == static_cast<ssize_t>(c.bytes.size()), c.label);
            ::close(fd);
            expected.insert(expected.end(), c.delivered.begin(), c.delivered.end());
            QCOMPARE(SendHandOver(path, {"pdf2image", "ABCDEFGHabcdefgh"}, "t", std::chrono::milliseconds(3000)),
                     HandOverResult::Sent);
            expected.push_back(ControlPayload({false, "t"}));
            expected.push_back(u"pdf2image\nABCDEFGHabcdefgh");
            QVERIFY2(inbox.WaitFor(expected.size()) == expected, c.label);
        }
        server.Stop();
    }

    void noServerAndBadArguments()
    {
        const std::string path = folders_.Path(QStringLiteral("run/none.sock")).toStdString();
        QCOMPARE(SendHandOver(path, {"a", "b"}, {}, std::chrono::milliseconds(0)), HandOverResult::NoServer);
        QCOMPARE(SendHandOver(path, {"a", "b\xfe"}, {}, std::chrono::milliseconds(0)), HandOverResult::BadArguments);
    }
};

QTEST_MAIN(HandOverTest)
#include "HandOverTest.moc"
