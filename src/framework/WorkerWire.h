#pragma once
// The framed messages between the program and its workers: a type, named text fields and
// descriptors, one message per packet of a Unix socket pair (SOCK_SEQPACKET keeps the frames
// and the descriptors together).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pictavo {

// Frames larger than this are refused by both sides.
inline constexpr std::size_t kMaxWireBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxWireFds = 4;

struct WireMessage {
    std::string type;
    std::vector<std::pair<std::string, std::string>> fields;  // a name may repeat
    std::vector<int> fds;  // received: owned by the message's holder (CloseFds)

    WireMessage() = default;
    explicit WireMessage(std::string kind) : type(std::move(kind)) {}

    WireMessage& Set(const std::string& name, const std::string& value);
    WireMessage& Set(const std::string& name, std::int64_t value);
    WireMessage& Add(const std::string& name, const std::string& value);
    // The first value of `name`; `fallback` when there is none.
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
    std::int64_t Int(const std::string& name, std::int64_t fallback = 0) const;
    std::vector<std::string> All(const std::string& name) const;
    void CloseFds();
};

// Sends one message with its descriptors (which stay the caller's). False when the peer is gone.
bool SendWire(int socket, const WireMessage& message);

enum class WireRead { Ok, Closed, Broken };
// Receives one message (blocking). Closed: the peer has gone; Broken: a frame that is not ours.
WireRead ReceiveWire(int socket, WireMessage& message);

} // namespace pictavo
