#pragma once
// Frames of the hand-over socket: "//||" + payload + "||//", all as UTF-16LE code units
// without a terminator. An argument frame's payload is the argument list joined with "\n".
// A control frame's payload starts with U+0000, which no argument can hold:
// "\0activate\n" + token brings the window forward, "\0token\n" + token only passes the
// desktop's activation token for the hand-off that follows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

inline constexpr std::u16string_view kFrameStart = u"//||";
inline constexpr std::u16string_view kFrameEnd = u"||//";

// The bytes of one frame.
std::string EncodeFrame(std::u16string_view payload);

// The payload of an argument list; empty optional when an argument is not valid UTF-8 or
// holds a NUL (it cannot travel).
std::optional<std::u16string> ArgumentsPayload(const std::vector<std::string>& args);
// The arguments of a payload, split at every "\n" (empty pieces count); empty optional when
// the payload is a control frame or not valid UTF-16.
std::optional<std::vector<std::string>> SplitArgumentsPayload(std::u16string_view payload);

struct ControlFrame {
    bool activate = false; // bring the window forward now
    std::string token;     // the desktop's activation token, may be empty
};
std::u16string ControlPayload(const ControlFrame& frame);
std::optional<ControlFrame> ParseControlPayload(std::u16string_view payload);

// Joins received bytes and cuts complete frames out of them.
class CFrameParser {
public:
    // A buffer that grows beyond this without a complete frame is dropped.
    static constexpr std::size_t kMaxBufferUnits = 1 << 20;

    // Appends the bytes (an odd last byte waits for the next chunk) and returns the payloads
    // of the frames completed by them, in order.
    std::vector<std::u16string> Feed(std::string_view bytes);
    const std::u16string& Buffer() const { return buffer_; }

private:
    std::vector<std::u16string> Parse();

    std::u16string buffer_;
    std::string oddByte_;
};

} // namespace pictavo
