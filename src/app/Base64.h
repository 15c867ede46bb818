#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

std::string Base64Encode(std::string_view bytes);
// Blanks and line breaks are ignored; anything else outside the alphabet, a length that is not
// a multiple of four, or padding before the end gives an empty optional.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace pictavo
