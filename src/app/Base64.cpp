/*
 * Encodes and decodes Base64 with the standard alphabet and '=' padding. Decoding looks each digit
 * up in a reverse table built at compile time from the same alphabet.
 */
#include "app/Base64.h"

#include <array>

namespace pictavo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, '=' included, maps to -1, which the decoder rejects.
constexpr std::array<int, 256> makeReverse()
{
    std::array<int, 256> r{};
    r.fill(-1);
    for (int i = 0; i < 64; ++i)
        r[static_cast<unsigned char>(kAlphabet[i])] = i;
    return r;
}
constexpr auto kReverse = makeReverse();

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold one or two bytes; the missing ones count as zero. Then n+1
        // digits are written and the rest is '='. For example, "M" (n = 1) gives "TQ==".
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text)
{
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            digits += c;
    if (digits.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // At most two trailing '=' count as padding. A '=' anywhere else reaches the table lookup and
    // gives an empty optional.
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    out.reserve(digits.size() / 4 * 3);
    unsigned v = 0;
    // Empty input, or input that is only blanks, skips this loop and decodes to an empty string.
    for (std::size_t i = 0; i < digits.size() - padding; ++i) {
        int d = kReverse[static_cast<unsigned char>(digits[i])];
        if (d < 0)
            return std::nullopt;
        v = (v << 6) | static_cast<unsigned>(d);
        if (i % 4 == 3) {
            out += static_cast<char>(v >> 16);
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v);
            v = 0;
        }
    }
    // The three leftover digits (18 bits) are shifted up to 24 bits and give two bytes. Two
    // leftover digits (12 bits) give one byte.
    if (padding == 1) {
        v <<= 6;
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(v >> 8);
    } else if (padding == 2) {
        v <<= 12;
        out += static_cast<char>(v >> 16);
    }
    return out;
}

} // namespace pictavo
