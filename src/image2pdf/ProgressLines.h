#pragma once
// Reads the script's progress lines "Current image[n/m]" out of its output as it arrives.
// Output comes in pieces that do not follow lines: the unfinished end of a piece is kept and
// matched together with the next one, so a line split over two reads still counts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pictavo {

class CProgressLines {
public:
    // Called with n of every progress line, in order; n is not checked here.
    using OnPicture = std::function<void(std::uint64_t n)>;

    explicit CProgressLines(OnPicture onPicture) : onPicture_(std::move(onPicture)) {}

    // Matches the complete lines of `text` (with what was kept from before).
    void Feed(std::string_view text);
    // Matches what is left when the output has ended.
    void Finish();
    // The last non-empty line that was not a progress line (for diagnostics).
    const std::string& LastOtherLine() const { return lastOther_; }

private:
    void MatchLine(std::string_view line);

    OnPicture onPicture_;
    std::string pending_;
    std::string lastOther_;
};

} // namespace pictavo
