/*
 * Finds an encoding of a picture whose file is no larger than a byte target by trying one encode
 * after another. SearchTargetSize first tunes the encoder's own setting: it bisects over quality
 * for most lossy formats, or searches a compression ratio for JPEG 2000. When that finds nothing,
 * or for formats whose quality does not change the size, SearchScale shrinks the pixel size at a
 * fixed quality. Every trial goes through one Search object, which counts the trials and hands the
 * encoder a callback that reports that count and lets the caller cancel.
 */
#include "image/SizeSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace pictavo {
namespace {

constexpr int kLowestQuality = 5;
constexpr int kHighestQuality = 92;
// Trials past this count still run; they only stop moving the progress bar.
constexpr int kMaxTrials = 24;

// One scaled encode: the factor and pixel size it was made at, and the file it produced.
struct Trial {
    double factor = 1.0;
    unsigned width = 0;
    unsigned height = 0;
    std::string bytes;
};

class Search {
public:
    Search(magick::Picture& picture, const std::string& format, std::uint64_t target,
           const magick::ProgressFn& progress)
        : picture_(picture), format_(format), target_(target), progress_(progress) {
        // Trials show as steps of saving; ImageMagick's own reports (once per pixel while
        // dithering) are only thinned-out chances to cancel.
        cancelOnly_ = [this](const char*, std::int64_t done, std::int64_t total) {
            // Passes about 100 reports per operation: total 25000 gives step 250, and a total
            // under 200 gives step 1 so every report passes; the final report always passes.
            const std::int64_t step = std::max<std::int64_t>(1, total / 100);
            if (done % step != 0 && done + 1 < total)
                return true;
            // The caller's answer is returned, so false cancels the encode in progress; the capped
            // count keeps the bar at or below 100%.
            return progress_("Save/Image/search", std::min(trials_, kMaxTrials), kMaxTrials);
        };
    }

    // The target itself counts as fitting.
    bool Fits(const std::string& bytes) const { return bytes.size() <= target_; }
    std::uint64_t Target() const { return target_; }
    // The product is taken in double so large pictures cannot overflow unsigned arithmetic.
    double Pixels() const { return static_cast<double>(picture_.Width()) * picture_.Height(); }

    // Encodes the full-size picture at `quality` (with one coder setting, if any).
    ImgStatus EncodeFull(int quality, std::string& bytes, const std::string& define = {}) {
        // Counted before encoding, so failed trials count too.
        Step();
        return picture_.Encode(format_, quality, &cancelOnly_, bytes, define);
    }

    // Encodes the picture scaled by `factor` at `quality`.
    ImgStatus EncodeScaled(double factor, int quality, Trial& trial) {
        Step();
        trial.factor = factor;
        trial.width = Scaled(picture_.Width(), factor);
        trial.height = Scaled(picture_.Height(), factor);
        // Every scale starts from the caller's full-size picture, never from a previous shrink,
        // and the caller's picture stays untouched.
        magick::Picture copy = picture_.Clone();
        ImgStatus status = copy.Resize(trial.width, trial.height, &cancelOnly_);
        if (!status.ok())
            return status;
        return copy.Encode(format_, quality, &cancelOnly_, trial.bytes);
    }

    static unsigned Scaled(unsigned size, double factor) {
        // Rounds to the nearest pixel and never below 1: 3000 × 0.0053 = 15.9 gives 16, and 10 ×
        // 0.01 = 0.1 gives 1.
        return std::max(1u, static_cast<unsigned>(std::lround(size * factor)));
    }

private:
    void Step() { ++trials_; }

    magick::Picture& picture_;
    std::string format_;
    std::uint64_t target_;
    const magick::ProgressFn& progress_;
    magick::ProgressFn cancelOnly_;
    int trials_ = 0;
};

// Highest quality in [kLowestQuality, kHighestQuality] whose full-size file fits; when none
// does, `lowestSize` is the size at the lowest quality.
ImgStatus SearchQuality(Search& search, SizeSearchResult& result, std::uint64_t& lowestSize, bool& found) {
    found = false;
    std::string bytes;
    // If the highest quality fits, a single encode settles it.
    ImgStatus status = search.EncodeFull(kHighestQuality, bytes);
    if (!status.ok())
        return status;
    if (search.Fits(bytes)) {
        result.bytes = std::move(bytes);
        result.quality = kHighestQuality;
        found = true;
        return status;
    }
    status = search.EncodeFull(kLowestQuality, bytes);
    // Recorded before the status check; when even this file is too big, the caller gets ok with
    // found false and goes on to scaling.
    lowestSize = bytes.size();
    if (!status.ok() || !search.Fits(bytes))
        return status;
    int fits = kLowestQuality;
    std::string fitting = std::move(bytes);
    int tooBig = kHighestQuality;
    // Invariant: `fits` always fits (its file is in `fitting`), `tooBig` never does; the loop ends
    // when they are adjacent, about 7 encodes for the range 5..92.
    while (tooBig - fits > 1) {
        // First round: (5 + 92) / 2 = 48.
        const int middle = (fits + tooBig) / 2;
        status = search.EncodeFull(middle, bytes);
        if (!status.ok())
            return status;
        if (search.Fits(bytes)) {
            fits = middle;
            fitting = std::move(bytes);
        } else {
            tooBig = middle;
        }
    }
    result.bytes = std::move(fitting);
    result.quality = fits;
    found = true;
    return status;
}

// Matches uppercase names only; the caller passes an uppercased copy.
bool IsJpeg2000(const std::string& format) {
    return format == "JP2" || format == "J2C" || format == "J2K";
}

// JPEG 2000's quality jumps from a few hundred bytes to most of the raw size; its encoder
// takes a compression ratio instead, which lands close to the size asked for.
ImgStatus SearchRatio(Search& search, SizeSearchResult& result, std::uint64_t& lowestSize, bool& found) {
    found = false;
    // Three bytes per pixel as the uncompressed size: 1000×1000 gives 3,000,000, and a
    // 300,000-byte target starts at ratio 10.
    const double raw = 3.0 * search.Pixels();
    double fits = 0;      // smallest ratio known to fit
    double tooBig = 0;    // largest ratio known to be too big
    double ratio = std::max(1.0, raw / static_cast<double>(search.Target()));
    for (int round = 0; round < 8; ++round) {
        std::string bytes;
        char define[64];
        std::snprintf(define, sizeof define, "jp2:rate=%.4f", ratio);
        ImgStatus status = search.EncodeFull(0, bytes, define);
        if (!status.ok())
            return status;
        const double size = static_cast<double>(bytes.size());
        // Keeps the smallest file seen; 0 means none yet.
        lowestSize = lowestSize == 0 ? bytes.size() : std::min<std::uint64_t>(lowestSize, bytes.size());
        if (search.Fits(bytes)) {
            // A lower ratio compresses less, so the smallest fitting ratio is the largest file
            // that fits.
            if (!found || ratio < fits) {
                fits = ratio;
                result.bytes = std::move(bytes);
                found = true;
            }
            // Within 90% of the target is close enough, and at ratio 1 no lighter compression is
            // available.
            if (size >= 0.9 * static_cast<double>(search.Target()) || ratio <= 1.0)
                break;
        } else {
            tooBig = std::max(tooBig, ratio);
        }
        // Assumes size falls inversely with ratio, aiming 3% under the target: ratio 10 giving
        // 400,000 bytes for a 300,000 target yields 10 × 400000 / 291000 ≈ 13.75.
        double next = ratio * size / (0.97 * static_cast<double>(search.Target()));
        // Too-big ratios lie below fitting ones; a guess outside (tooBig, fits) is replaced by
        // their geometric mean, e.g. 10 and 16 give ≈ 12.65.
        if (found && tooBig > 0 && !(next > tooBig && next < fits))
            next = std::sqrt(tooBig * fits);
        ratio = std::max(1.0, next);
    }
    // Quality 0 marks a ratio-driven result; ok is returned even when nothing fit, so the caller
    // falls back to scaling.
    result.quality = 0;
    return ImgStatus::Ok();
}

// Largest scale factor whose file fits, at a fixed quality; the full-size file is known to be
// too big (about `fullSize` bytes). The size grows about with the area, which gives the next
// guess; bisection takes over when the guess leaves the bracket.
ImgStatus SearchScale(Search& search, magick::Picture& picture, int quality, std::uint64_t fullSize,
                      SizeSearchResult& result) {
    // The smallest picture tried keeps 16 pixels on its shorter side (fewer when it has fewer).
    const unsigned shorter = std::max(1u, std::min(picture.Width(), picture.Height()));
    Trial low;
    // For 4000×3000 the factor is 16/3000 ≈ 0.0053, giving 21×16; pictures with a shorter side of
    // 16 or less are tried at full size.
    ImgStatus status = search.EncodeScaled(std::min(1.0, 16.0 / shorter), quality, low);
    if (!status.ok())
        return status;
    // If even the smallest picture is too big, scaling cannot help: the size is kept in `smallest`
    // and put into the failure message.
    if (!search.Fits(low.bytes)) {
        result.smallest = low.bytes.size();
        return ImgStatus::Fail(ImgError::TargetUnreachable, "最小可得的文件大小（字节）：" + std::to_string(low.bytes.size()));
    }
    double high = 1.0;
    // Kept at least 1 so the size ratio below never divides by zero.
    std::uint64_t highSize = std::max<std::uint64_t>(fullSize, 1);
    // Stop once the bracket is within 1% of the width in pixels (at least one pixel).
    const unsigned step = std::max(1u, picture.Width() / 100);
    for (int round = 0; round < 14; ++round) {
        // File size grows about with area, so the factor scales with the square root of the size
        // ratio, aimed 2% low: a 4,000,000-byte full size and a 1,000,000 target give 0.5 × 0.98 =
        // 0.49.
        double guess = high * std::sqrt(static_cast<double>(search.Target()) / static_cast<double>(highSize)) * 0.98;
        if (!(guess > low.factor && guess < high))
            guess = std::sqrt(low.factor * high);
        const unsigned width = Search::Scaled(picture.Width(), guess);
        const unsigned highWidth = Search::Scaled(picture.Width(), high);
        // Also stops when the guess rounds to a width already bracketed, since that trial would
        // teach nothing.
        if (highWidth - low.width <= step || width <= low.width || width >= highWidth)
            break;
        Trial trial;
        status = search.EncodeScaled(guess, quality, trial);
        if (!status.ok())
            return status;
        if (search.Fits(trial.bytes)) {
            low = std::move(trial);
            if (low.bytes.size() >= search.Target() * 92 / 100)
                break;  // close enough: more rounds buy little
        } else {
            // The new upper end and its size steer the next guess.
            high = guess;
            highSize = trial.bytes.size();
        }
    }
    // `low` always holds a fitting trial: the initial smallest one or a later fit.
    result.bytes = std::move(low.bytes);
    result.quality = quality;
    result.width = low.width;
    result.height = low.height;
    return ImgStatus::Ok();
}

} // namespace

// Uppercases ASCII letters only, so "jpeg" or "Jp2" match.
bool QualityShrinksFile(const std::string& format) {
    static const std::set<std::string> formats = {"JPG", "JPEG", "JNG", "WEBP", "JP2", "J2C", "J2K"};
    std::string upper = format;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return formats.count(upper) != 0;
}

SizeSearchResult SearchTargetSize(magick::Picture& picture, const std::string& format, int quality,
                                  std::uint64_t targetBytes, const magick::ProgressFn& progress) {
    SizeSearchResult result;
    // Stays the full size unless SearchScale overwrites it.
    result.width = picture.Width();
    result.height = picture.Height();
    Search search(picture, format, targetBytes, progress);
    std::uint64_t fullSize = 0;
    if (QualityShrinksFile(format)) {
        bool found = false;
        std::string upper = format;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
        // The uppercased copy lets IsJpeg2000 match any case.
        result.status = IsJpeg2000(upper) ? SearchRatio(search, result, fullSize, found)
                                          : SearchQuality(search, result, fullSize, found);
        // Otherwise nothing fit and fullSize holds the smallest file seen, which seeds
        // SearchScale's first guess.
        if (!result.status.ok() || found)
            return result;
        // The caller's quality is held to 10..92 for scaling: 100 becomes 92 and 3 becomes 10.
        quality = std::clamp(quality, 10, kHighestQuality);
    } else {
        std::string bytes;
        // Formats whose quality does not shrink the file get a single full-size encode at the
        // caller's quality.
        result.status = search.EncodeFull(quality, bytes);
        if (!result.status.ok())
            return result;
        if (search.Fits(bytes)) {
            result.bytes = std::move(bytes);
            result.quality = quality;
            return result;
        }
        fullSize = bytes.size();
    }
    // On an unreachable target the status carries the failure and `smallest` the size.
    result.status = SearchScale(search, picture, quality, fullSize, result);
    return result;
}

} // namespace pictavo
