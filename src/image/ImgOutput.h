#pragma once
// Writing a conversion's result: whole or not at all, never over another file.
#include "image/ImgError.h"

#include <string>

#include <sys/types.h>

namespace pictavo {

// The name of a result's series: `target` itself for counter -1, else its folder, title,
// "_" + counter and extension (photo.jpg, photo_0.jpg, photo_1.jpg, ...).
std::string SeriesPath(const std::string& target, int counter);
inline constexpr int kMaxSeriesCounter = 65535;

enum class OutputNaming {
    Exact,       // exactly the target; an empty file there (a reservation) is replaced
    NextFree,    // the first free name of the target's series
};

// Writes `bytes` into a file without a name in the target's folder and links it when complete,
// with the permission bits `mode`. `saved` is the name it got.
ImgStatus WriteResult(const std::string& target, const std::string& bytes, OutputNaming naming, mode_t mode,
                      std::string& saved);

} // namespace pictavo
