/*
 * Makes names for prepared copies and tests paths for use as list lines. FitsListLine accepts only
 * non-empty, valid UTF-8 with no control bytes. PreparedStem keeps at most 160 bytes of such a
 * title, ending on whole characters, or "picture", then adds "_" and 16 random letters and digits
 * drawn from getrandom.
 */
#include "image2pdf/TempNames.h"

#include "framework/Naming.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <sys/random.h>

namespace pictavo {
namespace {

// Room left for "_", 16 characters, "(65534)" and an extension of the source.
constexpr std::size_t kMaxTitleBytes = 160;

std::uint32_t Draw()
{
    std::uint32_t value = 0;
    // Retries on EINTR and on short reads; any other error throws.
    for (;;) {
        const ssize_t got = ::getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value))
            return value;
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("no random source");
    }
}

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not valid there.
std::size_t SequenceLength(const std::string& text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte; continuation or invalid lead bytes give 0.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Lead bytes C0 and C1 could only encode overlong two-byte forms.
    if (length == 0 || i + length > text.size() || (length == 2 && c < 0xC2))
        return 0;
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
    // 4.
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Surrogates and code points above U+10FFFF are refused.
    const bool invalid = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
    return overlong || invalid ? 0 : length;
}

} // namespace

std::string RandomLettersAndDigits(std::size_t count)
{
    std::string name;
    for (std::size_t i = 0; i < count; ++i) {
        // The character class is drawn first, so each digit has chance 1/30 and each letter 1/78.
        switch (Draw() % 3) {
        case 0:
            name += static_cast<char>('A' + Draw() % 26);
            break;
        case 1:
            name += static_cast<char>('a' + Draw() % 26);
            break;
        default:
            name += static_cast<char>('0' + Draw() % 10);
            break;
        }
    }
    return name;
}

bool FitsListLine(const std::string& path)
{
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = SequenceLength(path, i);
        const auto c = static_cast<unsigned char>(path[i]);
        // Control bytes, including newline and tab, and DEL make a path unfit for one line.
        if (length == 0 || c < 0x20 || c == 0x7F)
            return false;
        i += length;
    }
    return !path.empty();
}

std::string PreparedStem(const std::string& source)
{
    std::string title = TitleOf(source);
    if (!FitsListLine(title))
        title.clear();
    std::size_t cut = 0;
    for (std::size_t i = 0; i < title.size();) {
        const std::size_t length = SequenceLength(title, i);
        // The title has already passed FitsListLine, so each length is nonzero and the cut falls
        // on a whole character.
        if (i + length > kMaxTitleBytes)
            break;
        i += length;
        cut = i;
    }
    title.resize(cut);
    // An empty or unfit title becomes "picture", for example "picture_" plus 16 random characters.
    return (title.empty() ? std::string("picture") : title) + "_" + RandomLettersAndDigits(16);
}

} // namespace pictavo
