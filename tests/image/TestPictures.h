#pragma once
// Pictures drawn for the image tests with Magick++, and ways to look at what was written.
#include <filesystem>
#include <string>
#include <vector>

namespace Magick {
class Image;
}

namespace pictavo::test {

// Reads a picture file by name. The engine's security policy lets ImageMagick open no path
// outside the run's temporary folder in this process, so a copy there is read.
void Open(Magick::Image& image, const std::filesystem::path& path);
// Writes it in the format of the path's extension, through memory.
void Write(Magick::Image& image, const std::filesystem::path& path);

struct Rgb {
    double r, g, b, a;  // 0..1; a = 1 opaque
};

// A photo-like picture (smooth colours with detail) in the format of the path's extension.
void DrawPhoto(const std::filesystem::path& path, unsigned width, unsigned height, unsigned seed = 1);
// Transparent everywhere (the transparent pixels store black) but a red square in the middle.
void DrawWithAlpha(const std::filesystem::path& path, unsigned width, unsigned height);
// A JPEG stored 60x40, left half red, right half blue, whose EXIF orientation (6) says
// "turn 90 degrees clockwise": shown upright it is 40x60 with red on top.
void DrawSideways(const std::filesystem::path& path);
// The first `keepPercent` percent of a picture's bytes.
void Truncate(const std::filesystem::path& from, const std::filesystem::path& to, int keepPercent);
// Writes `source` re-encoded in the format of `path`'s extension, in a child process: some
// encoders (x265 for HEIC) keep memory until exit, which the leak checker would report.
void ConvertInChild(const std::filesystem::path& source, const std::filesystem::path& path);
// A level 5 MAT file holding an 8 x 6 matrix of bytes.
void WriteMatFile(const std::filesystem::path& path);
// A PlayStation TIM picture of 5 x 3 pixels at 16 bits.
void WriteTimFile(const std::filesystem::path& path);
// A GIMP picture of 4 x 3 red pixels in one layer, in the layout of XCF `version` (0 to 3: GIMP
// 2.8 and earlier; 4 and later add the precision, 11 and later 64-bit offsets).
std::string XcfPicture(int version);
// A small ICC version 2 display profile: sRGB's primaries and white point, gamma 2.2.
std::string RgbColourProfile();

struct Seen {
    unsigned width = 0;
    unsigned height = 0;
    std::string format;     // the coder that read it
    int orientation = 0;    // 0 undefined, 1 top-left, 6 right-top, ...
};
// Reads a written picture back with Magick++ ("" format when it cannot be read).
Seen Inspect(const std::filesystem::path& path);
Rgb PixelAt(const std::filesystem::path& path, unsigned x, unsigned y);

// Files directly in `folder` (names), sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

} // namespace pictavo::test
