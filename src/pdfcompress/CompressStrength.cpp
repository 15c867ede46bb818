/*
 * Maps the chosen strength to pdfwrite parameters. Both modes use preset 1 and vary only the
 * resolution and downsampling; a model other than 0 or 1 gives preset 0 at 72 dpi.
 */
#include "pdfcompress/CompressStrength.h"

namespace pictavo {

namespace {

constexpr int kScreen = 1;

CompressParams ForLevel(std::int32_t level)
{
    switch (level) {
    case 0: return {kScreen, 40, true};
    case 1: return {kScreen, 72, false};
    // Level 2, and any other value not handled above, gives 150 dpi.
    default: return {kScreen, 150, false};
    }
}

CompressParams ForRatio(std::int32_t ratio)
{
    struct Row {
        std::int32_t ratio;
        int resolution;
        bool downsample;
    };
    static constexpr Row kRows[] = {{10, 150, false}, {20, 130, false}, {30, 110, false}, {40, 90, false},
                                    {50, 72, false},  {60, 60, false},  {70, 50, false},  {80, 45, false},
                                    {90, 40, true},   {100, 30, true}};
    // Only an exact ratio from the table matches.
    for (const Row& row : kRows)
        if (row.ratio == ratio)
            return {kScreen, row.resolution, row.downsample};
    // An unlisted ratio such as 35 gets 72 dpi without downsampling, the same as 50.
    return {kScreen, 72, false};
}

} // namespace

CompressParams ParamsForStrength(std::int32_t model, std::int32_t level, std::int32_t ratio)
{
    if (model == 0)
        return ForLevel(level);
    if (model == 1)
        return ForRatio(ratio);
    return {0, 72, false};
}

} // namespace pictavo
