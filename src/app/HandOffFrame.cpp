/*
 * Builds and cuts apart the frames of the hand-over socket. Payloads are built as argument lists
 * or control frames, and EncodeFrame wraps them into UTF-16LE bytes. On the receiving side,
 * CFrameParser joins byte chunks into units, keeps unfinished data between calls and returns each
 * complete payload for SplitArgumentsPayload or ParseControlPayload.
 */
#include "app/HandOffFrame.h"

#include "ui/settings/Utf16.h"

namespace pictavo {
namespace {

void AppendUnits(std::string& out, std::u16string_view units)
{
    for (char16_t u : units) {
        // Low byte first, so "a" becomes the bytes 61 00.
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    }
}

constexpr std::u16string_view kActivate = u"activate";
constexpr std::u16string_view kToken = u"token";

} // namespace

std::string EncodeFrame(std::u16string_view payload)
{
    std::string out;
    out.reserve((payload.size() + 8) * 2);
    AppendUnits(out, kFrameStart);
    AppendUnits(out, payload);
    AppendUnits(out, kFrameEnd);
    return out;
}

std::optional<std::u16string> ArgumentsPayload(const std::vector<std::string>& args)
{
    std::u16string payload;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A NUL is refused, keeping U+0000 free to mark control frames.
        if (args[i].find('\0') != std::string::npos)
            return std::nullopt;
        const auto units = Utf8ToUtf16(args[i]);
        if (!units)
            return std::nullopt;
        // "\n" joins the arguments, so {"a", "", "b"} becomes "a\n\nb" and splits back into three.
        if (i > 0)
            payload.push_back(u'\n');
        payload += *units;
    }
    return payload;
}

std::optional<std::vector<std::string>> SplitArgumentsPayload(std::u16string_view payload)
{
    // A leading U+0000 marks a control frame, which is not an argument list.
    if (!payload.empty() && payload.front() == u'\0')
        return std::nullopt;
    std::vector<std::string> args;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = payload.find(u'\n', start);
        const auto piece = payload.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        auto text = Utf16ToUtf8(piece);
        if (!text)
            return std::nullopt;
        args.push_back(std::move(*text));
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return args;
}

std::u16string ControlPayload(const ControlFrame& frame)
{
    std::u16string payload(1, u'\0');
    payload += frame.activate ? kActivate : kToken;
    payload.push_back(u'\n');
    // A token that is not valid UTF-8 is not passed on.
    if (auto token = Utf8ToUtf16(frame.token); token && token->find_first_of(u"\n\0", 0, 2) == std::u16string::npos)
        payload += *token;
    return payload;
}

std::optional<ControlFrame> ParseControlPayload(std::u16string_view payload)
{
    if (payload.empty() || payload.front() != u'\0')
        return std::nullopt;
    payload.remove_prefix(1);
    const std::size_t nl = payload.find(u'\n');
    if (nl == std::u16string_view::npos)
        return std::nullopt;
    // The verb ends at the first newline, and everything after it is the token.
    const std::u16string_view verb = payload.substr(0, nl);
    ControlFrame frame;
    if (verb == kActivate)
        frame.activate = true;
    else if (verb != kToken)
        return std::nullopt;
    auto token = Utf16ToUtf8(payload.substr(nl + 1));
    if (!token)
        return std::nullopt;
    frame.token = std::move(*token);
    return frame;
}

std::vector<std::u16string> CFrameParser::Feed(std::string_view bytes)
{
    // An odd byte left from the last call is put in front. For example, chunks of 3 and 5 bytes
    // give one unit, then three.
    std::string data = oddByte_;
    data.append(bytes);
    oddByte_.clear();
    if (data.size() % 2 != 0) {
        oddByte_ = data.back();
        data.pop_back();
    }
    for (std::size_t i = 0; i < data.size(); i += 2)
        buffer_.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                                (static_cast<unsigned char>(data[i + 1]) << 8)));
    std::vector<std::u16string> frames = Parse();
    // The limit is checked after parsing, so a frame completed by this chunk is still returned
    // before an oversized remainder is dropped.
    if (buffer_.size() > kMaxBufferUnits)
        buffer_.clear();
    return frames;
}

std::vector<std::u16string> CFrameParser::Parse()
{
    std::vector<std::u16string> frames;
    while (true) {
        const std::size_t start = buffer_.find(kFrameStart);
        if (start == std::u16string::npos) {
            const std::size_t end = buffer_.find(kFrameEnd);
            if (end != std::u16string::npos) {
                // Without a start marker, data through a stray end marker is discarded.
                buffer_.erase(0, end + kFrameEnd.size());
            } else {
                // Keep a start marker that is still arriving; the rest is garbage.
                std::size_t keep = 0;
                // Keeps the longest tail, up to three units, that begins a start marker; a buffer
                // ending in "//|" keeps those three.
                for (std::size_t n = std::min<std::size_t>(kFrameStart.size() - 1, buffer_.size()); n > 0; --n) {
                    if (std::u16string_view(buffer_).substr(buffer_.size() - n) == kFrameStart.substr(0, n)) {
                        keep = n;
                        break;
                    }
                }
                buffer_.erase(0, buffer_.size() - keep);
            }
            return frames;
        }
        const std::size_t end = buffer_.find(kFrameEnd, start + kFrameStart.size());
        if (end == std::u16string::npos)
            return frames;
        // Data before the start marker is dropped along with the frame.
        frames.push_back(buffer_.substr(start + kFrameStart.size(), end - start - kFrameStart.size()));
        buffer_.erase(0, end + kFrameEnd.size());
    }
}

} // namespace pictavo
