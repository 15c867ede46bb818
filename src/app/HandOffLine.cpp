/*
 * Converts between a path and one hand-off line. It goes from UTF-8 to UTF-16LE with a trailing
 * NUL unit, then to Base64, and back with the same checks.
 */
#include "app/HandOff.h"

#include "app/Base64.h"
#include "ui/settings/Utf16.h"

namespace pictavo {

std::string EncodeHandOffLine(std::string_view path)
{
    auto units = Utf8ToUtf16(path);
    if (!units || units->find(u'\0') != std::u16string::npos)
        return {};
    // With the terminator, "a" becomes the bytes 61 00 00 00 before Base64.
    units->push_back(u'\0');
    std::string bytes;
    bytes.reserve(units->size() * 2);
    for (char16_t u : *units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return Base64Encode(bytes);
}

std::string DecodeHandOffLine(std::string_view line)
{
    auto bytes = Base64Decode(line);
    if (!bytes)
        return {};
    std::u16string units;
    // An odd last byte is ignored. A line holding only the terminator decodes to an empty path,
    // which the reader skips.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                       (static_cast<unsigned char>((*bytes)[i + 1]) << 8));
    // The last unit is the terminator; a NUL anywhere else would cut the path short.
    if (units.empty() || units.back() != u'\0')
        return {};
    units.pop_back();
    if (units.find(u'\0') != std::u16string::npos)
        return {};
    return Utf16ToUtf8(units).value_or(std::string());
}

} // namespace pictavo
