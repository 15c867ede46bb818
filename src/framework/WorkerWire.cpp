/*
 * Encodes a WireMessage as length-prefixed texts (the type, then each field's name and value in
 * order) and moves one encoded frame with its descriptors per sendmsg or recvmsg call. SendWire
 * refuses a frame above kMaxWireBytes, or more than kMaxWireFds descriptors, before anything is
 * sent. ReceiveWire reads into a per-thread buffer of that same size, so a larger frame arrives
 * truncated and is reported Broken. Each failure path that comes after the descriptors are
 * collected closes them, so a caller owns them only on Ok.
 */
#include "framework/WorkerWire.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

namespace pictavo {
namespace {

// Writes a 4-byte length in host byte order, then the raw bytes. For example, "job" becomes the
// bytes of the count 3 followed by "job". Both ends run on the same machine, so no byte swapping
// is needed.
void PutText(std::string& out, const std::string& text)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += text;
}

// Reads one text written by PutText at offset `at` and advances `at` past it. It needs `at` to be
// at most in.size(), which each successful step keeps true. A frame cut short, either in the
// length or in the bytes, gives false.
bool TakeText(std::string_view in, std::size_t& at, std::string& text)
{
    std::uint32_t size = 0;
    if (in.size() - at < sizeof size)
        return false;
    std::memcpy(&size, in.data() + at, sizeof size);
    at += sizeof size;
    if (in.size() - at < size)
        return false;
    text.assign(in, at, size);
    at += size;
    return true;
}

std::string Encode(const WireMessage& message)
{
    std::string out;
    PutText(out, message.type);
    for (const auto& [name, value] : message.fields) {
        PutText(out, name);
        PutText(out, value);
    }
    return out;
}

// Fields are read until the frame is used up, so a frame holding only a type decodes to a message
// with no fields. A trailing name without its value makes the whole frame fail.
bool Decode(std::string_view in, WireMessage& message)
{
    std::size_t at = 0;
    if (!TakeText(in, at, message.type))
        return false;
    while (at < in.size()) {
        std::string name;
        std::string value;
        if (!TakeText(in, at, name) || !TakeText(in, at, value))
            return false;
        message.fields.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

} // namespace

// Replaces only the first field of that name. A repeated name keeps its later copies; with none,
// the field is appended.
WireMessage& WireMessage::Set(const std::string& name, const std::string& value)
{
    for (auto& field : fields) {
        if (field.first == name) {
            field.second = value;
            return *this;
        }
    }
    return Add(name, value);
}

WireMessage& WireMessage::Set(const std::string& name, std::int64_t value)
{
    return Set(name, std::to_string(value));
}

WireMessage& WireMessage::Add(const std::string& name, const std::string& value)
{
    fields.emplace_back(name, value);
    return *this;
}

std::string WireMessage::Get(const std::string& name, const std::string& fallback) const
{
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    return fallback;
}

// The whole text must be a base-10 number: "12x", an empty text or a value out of range (errno
// set) all give the fallback.
std::int64_t WireMessage::Int(const std::string& name, std::int64_t fallback) const
{
    const std::string text = Get(name);
    if (text.empty())
        return fallback;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' ? value : fallback;
}

std::vector<std::string> WireMessage::All(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& field : fields)
        if (field.first == name)
            values.push_back(field.second);
    return values;
}

void WireMessage::CloseFds()
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    fds.clear();
}

// The byte count is reported through errno as EMSGSIZE, so a caller can tell an oversized message
// from a peer that has gone.
bool SendWire(int socket, const WireMessage& message)
{
    std::string bytes = Encode(message);
    if (bytes.size() > kMaxWireBytes || message.fds.size() > kMaxWireFds) {
        errno = EMSGSIZE;
        return false;
    }
    iovec io{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // Sized for the most descriptors a frame may carry. msg_controllen below is set to the actual
    // count, so an empty list sends no control data at all.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxWireFds)] = {};
    if (!message.fds.empty()) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * message.fds.size());
        cmsghdr* cm = CMSG_FIRSTHDR(&header);
        cm->cmsg_level = SOL_SOCKET;
        cm->cmsg_type = SCM_RIGHTS;
        cm->cmsg_len = CMSG_LEN(sizeof(int) * message.fds.size());
        std::memcpy(CMSG_DATA(cm), message.fds.data(), sizeof(int) * message.fds.size());
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. The send is
        // retried when a signal interrupts it.
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

WireRead ReceiveWire(int socket, WireMessage& message)
{
    message = WireMessage();
    // Reused by each call on this thread. Its size is the frame limit, which is what makes an
    // oversized frame show up as MSG_TRUNC.
    thread_local std::string bytes(kMaxWireBytes, '\0');
    iovec io{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxWireFds)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec, so they are not inherited
        // by processes started later.
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // A zero-byte read is the peer's orderly close; no descriptors have been collected yet at this
    // point.
    if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE)))
        return WireRead::Closed;
    for (cmsghdr* cm = CMSG_FIRSTHDR(&header); cm; cm = CMSG_NXTHDR(&header, cm)) {
        if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(cm) + i * sizeof(int), sizeof fd);
            message.fds.push_back(fd);
        }
    }
    // Any other receive error is also reported as Closed, while a truncated frame or truncated
    // descriptor list is Broken. In both cases the descriptors that did arrive are closed.
    if (got < 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        message.CloseFds();
        return got < 0 ? WireRead::Closed : WireRead::Broken;
    }
    if (!Decode(std::string_view(bytes.data(), static_cast<std::size_t>(got)), message)) {
        message.CloseFds();
        return WireRead::Broken;
    }
    return WireRead::Ok;
}

} // namespace pictavo
