// Single instance and hand-over: the frame parser, the lock, and the socket end to end.
#include "GuiTestUtil.h"

#include "app/CSingleExe.h"
#include "app/HandOffFrame.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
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

    // The client's frames reach the server; pieces written apart are joined; the parser state
    // survives across connections.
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
        // A frame begun on one connection ends on the next.
        const std::string two = EncodeFrame(u"first") + EncodeFrame(u"second");
        const int a = Connect(path);
        QVERIFY(::send(a, two.data(), 10, 0) == 10);
        ::close(a);
        const int b = Connect(path);
        QVERIFY(::send(b, two.data() + 10, two.size() - 10, 0) == static_cast<ssize_t>(two.size() - 10));
        ::close(b);
        frames = inbox.WaitFor(5);
        QCOMPARE(frames.size(), std::size_t(5));
        QVERIFY(frames[2] == u"image2pdf\nZZZZ");
        QVERIFY(frames[3] == u"first");
        QVERIFY(frames[4] == u"second");
        server.Stop();
        QVERIFY(!std::filesystem::exists(path));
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
