#pragma once
// The one door to ImageMagick (Magick++ 6.9 Q16, as Debian builds it). Every call into the
// library goes through this file, which turns its exceptions and quirks into ImgStatus codes
// and texts, and refuses coders that are missing or broken here before they are called.
#include "image/ImgError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pictavo::magick {

// Progress as ImageMagick reports it: a tag ("Load/Image/<file>", "Resize/Image/<file>",
// "Dither/Image/<file>", "Save/Image/<file>"), done and total. Returning false asks the
// library to stop; the operation then reports Cancelled.
using ProgressFn = std::function<bool(const char* tag, std::int64_t done, std::int64_t total)>;

// Prepares the library once per process; later calls do nothing. Temporary files go to a
// private folder of this run below `cacheFolder` (the system temporary folder when empty),
// removed at exit; folders left by runs that ended without cleaning up are removed here.
// ImageMagick's own threads are limited to 1 whenever a call says `poolWorkers` is above 1.
void Initialize(const std::string& programPath, const std::string& cacheFolder, int poolWorkers);
// Before Initialize: without the security policy, the worker's sandbox alone keeps a picture
// from reaching other files (how the tests show that it does). On by default.
void SetSecurityPolicy(bool on);
// This run's private temporary folder (empty before Initialize).
std::string TemporaryFolder();
// Hands memory kept for reuse between pictures back to the system; call when a batch ends.
void ReleaseFreeMemory();

struct FormatSupport {
    bool canRead = false;
    bool canWrite = false;
    std::string readProblem;   // why it cannot be read, when it cannot
    std::string writeProblem;  // why it cannot be written, when it cannot
};
// What this system's ImageMagick really does with a format name ("JPG", "png24"...).
FormatSupport SupportOf(const std::string& formatName);

struct PingInfo {
    unsigned width = 0;   // as displayed: swapped for orientations that turn the picture
    unsigned height = 0;
    std::string coder;    // the coder that reads it, e.g. "JPEG"
};
// Reads size and format without decoding the pixels.
ImgStatus Ping(const std::string& path, PingInfo& info);

// One decoded picture (the first frame of the file).
class Picture {
public:
    Picture();
    ~Picture();
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    // Decodes `path`, turns it upright as its orientation tag says and resets the tag. A JPEG
    // stored upright may be decoded smaller, but at least atLeastWidth x atLeastHeight, when
    // it is to be shrunk to that size anyway.
    ImgStatus Read(const std::string& path, const ProgressFn* progress, unsigned atLeastWidth = 0,
                   unsigned atLeastHeight = 0);
    bool Empty() const;
    unsigned Width() const;
    unsigned Height() const;
    const std::string& Coder() const;

    // Drops EXIF, XMP, IPTC and comments; the colour profile stays.
    void StripMetadata();
    bool HasAlpha() const;
    // Composes the picture over white and drops its transparency.
    void FlattenOntoWhite();
    ImgStatus Resize(unsigned width, unsigned height, const ProgressFn* progress);
    // An independent copy (pixels are shared until one side changes).
    Picture Clone() const;

    // Encodes into memory; quality 0 leaves the encoder's default. `define` is one coder
    // setting such as "jp2:rate=20" (key=value), or empty.
    ImgStatus Encode(const std::string& format, int quality, const ProgressFn* progress, std::string& bytes,
                     const std::string& define = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether `bytes` decode as `format` (header only); used to check what was written.
bool LooksLike(const std::string& format, const std::string& bytes);
// Whether the format stores transparency (PNG32, GIF, WEBP, TIFF, ...).
bool KeepsTransparency(const std::string& format);

} // namespace pictavo::magick
