#pragma once
// JPEG pictures stored again without a change of pixels, the module's door to libjpeg-turbo:
// the picture's own DCT coefficients are written anew with Huffman tables made for them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pictavo {

// libjpeg's memory for one picture; a larger one is left as it is.
inline constexpr std::size_t kJpegMemory = std::size_t{512} << 20;

// The smaller of `jpeg` stored sequentially and progressively, both with optimised tables and
// with every marker of the source (so readers choose the same colours); empty when neither is
// smaller, the picture does not read cleanly (any warning counts), it needs more than
// `memoryBudget`, or `cancelled` answers true.
std::string OptimizeJpeg(std::string_view jpeg, const std::function<bool()>& cancelled,
                         std::size_t memoryBudget = kJpegMemory);

} // namespace pictavo
