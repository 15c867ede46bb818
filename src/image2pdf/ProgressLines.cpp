#include "image2pdf/ProgressLines.h"

#include <charconv>
#include <regex>

namespace pictavo {
namespace {

// A line without an end is cut to this length; only its end can still start a match.
constexpr std::size_t kMaxPending = 1 << 16;
constexpr std::size_t kMaxDiagnostic = 512;

const std::regex& ProgressPattern()
{
    static const std::regex pattern(R"(Current image\[([0-9]+)/([0-9]+)\])");
    return pattern;
}

} // namespace

void CProgressLines::Feed(std::string_view text)
{
    pending_.append(text);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
        MatchLine(std::string_view(pending_).substr(start, end - start));
    pending_.erase(0, start);
    if (pending_.size() > kMaxPending)
        pending_.erase(0, pending_.size() - 64);
}

void CProgressLines::Finish()
{
    if (!pending_.empty())
        MatchLine(pending_);
    pending_.clear();
}

void CProgressLines::MatchLine(std::string_view line)
{
    // The text up to a zero byte, as the output is decoded.
    line = line.substr(0, line.find('\0'));
    bool matched = false;
    for (std::cregex_iterator it(line.data(), line.data() + line.size(), ProgressPattern()), end; it != end; ++it) {
        matched = true;
        const auto& group = (*it)[1];
        std::uint64_t n = 0;
        const auto [ptr, error] = std::from_chars(group.first, group.second, n);
        if (error == std::errc() && ptr == group.second && onPicture_)
            onPicture_(n);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (!matched && !line.empty())
        lastOther_ = std::string(line.substr(0, kMaxDiagnostic));
}

} // namespace pictavo
