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

// `jpeg` stored again with optimised tables and every marker of the source (so readers choose
// the same colours): progressively, and for a small picture also sequentially, whichever is
// smaller. Empty when that is not smaller than `jpeg`, the picture does not read cleanly (any
// warning counts), it needs more than `memoryBudget`, or `cancelled` answers true.
std::string OptimizeJpeg(std::string_view jpeg, const std::function<bool()>& cancelled,
                         std::size_t memoryBudget = kJpegMemory);

} // namespace pictavo
