/*
 * Builds test pictures and reads back what the engine wrote. Magick++ work takes two paths. Save
 * encodes to an in-memory blob in the format named by the file extension and writes it with a
 * plain stream. Open copies the file into the engine's temporary folder and reads the copy. Every
 * function here that touches Magick++ first calls Ready, while the MAT, TIM, XCF and ICC writers
 * assemble bytes by hand: little-endian through Put32, big-endian through PutBig.
 */
#include "TestPictures.h"

#include "image/MagickAdapter.h"

#include <Magick++.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Numbers the copies made by Open. Together with the process id it keeps copy names apart,
// including across the child that ConvertInChild forks.
std::atomic<int> g_copies{0};

void Ready() {
    magick::Initialize({}, {}, 1);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// One data element: a type word, a byte count, then the data zero-padded to a multiple of 8.
// "image" (5 bytes) gets 3 pad bytes, for a 16-byte element.
std::string Element(std::uint32_t type, const std::string& data) {
    std::string out;
    Put32(out, type);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    out.append((8 - data.size() % 8) % 8, '\0');
    return out;
}

// ".jpg" becomes "JPG", and a path without an extension gives "".
std::string FormatOf(const fs::path& path) {
    std::string format = path.extension().string();
    format = format.empty() ? format : format.substr(1);
    for (char& ch : format)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return format;
}

// Writes through memory: ImageMagick would read "%d" or "[1]" in a file name as a pattern.
void Save(Magick::Image& image, const fs::path& path) {
    // A blob carries no file name for ImageMagick to guess the format from, so the format is set
    // explicitly.
    image.magick(FormatOf(path));
    Magick::Blob blob;
    image.write(&blob);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(blob.data()),
                                                static_cast<std::streamsize>(blob.length()));
}

} // namespace

void Open(Magick::Image& image, const fs::path& path) {
    Ready();
    // A copy in the run's temporary folder, the one place ImageMagick may open here.
    const fs::path copy = fs::path(magick::TemporaryFolder()) /
                          ("inspect-" + std::to_string(::getpid()) + "-" + std::to_string(++g_copies) +
                           path.extension().string());
    // overwrite_existing replaces a leftover copy of the same name.
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    try {
        image.read(copy.string());
    } catch (...) {
        // The copy is removed on both paths, and the exception is rethrown so callers such as
        // Inspect still see it.
        fs::remove(copy);
        throw;
    }
    fs::remove(copy);
}

void Write(Magick::Image& image, const fs::path& path) {
    Ready();
    Save(image, path);
}

void DrawPhoto(const fs::path& path, unsigned width, unsigned height, unsigned seed) {
    Ready();
    // The same seed yields the same plasma and noise, so a picture repeats from run to run.
    Magick::SetRandomSeed(seed);
    Magick::Image image(Magick::Geometry(width, height), Magick::Color("white"));
    // Replaces the white canvas with a plasma fractal of the given size.
    image.read(std::to_string(width) + "x" + std::to_string(height), "plasma:fractal");
    image.addNoise(MagickCore::GaussianNoise);
    Save(image, path);
}

void DrawWithAlpha(const fs::path& path, unsigned width, unsigned height) {
    Ready();
    Magick::Image image(Magick::Geometry(width, height), Magick::Color("transparent"));
    image.matte(true);
    image.fillColor(Magick::Color("red"));
    // Covers the middle half in each direction: for 40x20 the rectangle runs from (10,5) to
    // (30,15).
    image.draw(Magick::DrawableRectangle(width / 4.0, height / 4.0, width * 3 / 4.0, height * 3 / 4.0));
    Save(image, path);
}

void DrawSideways(const fs::path& path) {
    Ready();
    Magick::Image image(Magick::Geometry(60, 40), Magick::Color("blue"));
    image.fillColor(Magick::Color("red"));
    // Columns 0 to 29, the left half of the 60-pixel width, over all 40 rows.
    image.draw(Magick::DrawableRectangle(0, 0, 29, 39));
    // A minimal EXIF block; ImageMagick writes the orientation into it.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01,
                                  3,   0,   1,   0,   0, 0, 1,   0,   0,  0, 0, 0, 0, 0};
    image.profile("exif", Magick::Blob(exif, sizeof exif));
    image.orientation(MagickCore::RightTopOrientation);
    image.quality(95);
    Save(image, path);
}

void Truncate(const fs::path& from, const fs::path& to, int keepPercent) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Multiplies before dividing: 1000 bytes at 50 keep 500, and 0 leaves an empty file.
    bytes.resize(bytes.size() * static_cast<std::size_t>(keepPercent) / 100);
    std::ofstream(to, std::ios::binary) << bytes;
}

void ConvertInChild(const fs::path& source, const fs::path& path) {
    Ready();
    const pid_t child = ::fork();
    // Only the child runs Magick++ here, and its exit code says whether the conversion threw.
    if (child == 0) {
        int code = 0;
        try {
            Magick::Image image;
            Open(image, source);
            Save(image, path);
        } catch (const std::exception&) {
            code = 1;
        }
        ::_exit(code);  // no exit handlers: the encoder's leftovers are not reported
    }
    // Waiting for the child means the file is complete when this function returns.
    int status = 0;
    ::waitpid(child, &status, 0);
}

void WriteMatFile(const fs::path& path) {
    std::string header = "MATLAB 5.0 MAT-file, written by a test";
    // The text fills 116 bytes and 8 zero bytes follow. With the two version bytes and "IM", the
    // header comes to 128 bytes.
    header.resize(116, ' ');
    header.append(8, '\0');
    header += std::string("\x00\x01", 2) + "IM";
    std::string flags, dims, data;
    Put32(flags, 9);  // uint8 class
    Put32(flags, 0);
    // Dimensions 8 and 6, matching the 48 data bytes below.
    Put32(dims, 8);
    Put32(dims, 6);
    // The values i*5 run from 0 to 235, so each fits in one byte.
    for (int i = 0; i < 48; ++i)
        data.push_back(static_cast<char>(i * 5));
    const std::string body = Element(6, flags) + Element(5, dims) + Element(1, "image") + Element(2, data);
    std::string file = header;
    // One matrix element wraps the body, which is 16 + 16 + 16 + 56 = 104 bytes here.
    Put32(file, 14);
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file += body;
    std::ofstream(path, std::ios::binary) << file;
}

void WriteTimFile(const fs::path& path) {
    constexpr std::uint32_t kWidth = 5, kHeight = 3;
    std::string file;
    Put32(file, 0x10);  // the TIM magic
    Put32(file, 2);     // 16 bits a pixel, no colour table
    // The block length counts its own 12-byte header: 12 + 2*5*3 = 42.
    Put32(file, 12 + 2 * kWidth * kHeight);
    Put32(file, 0);     // position in video memory
    // Width goes in the low 16 bits, height in the high 16.
    Put32(file, kWidth | kHeight << 16);
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        // i*2 stays within 0..28 and 31-i within 31..17, so neither field spills into the next.
        const std::uint32_t colour = (i * 2) | (31 - i) << 5 | 0x0c00;  // 5 bits each of red, green, blue
        file.push_back(static_cast<char>(colour & 0xFF));
        file.push_back(static_cast<char>(colour >> 8));
    }
    std::ofstream(path, std::ios::binary) << file;
}

Seen Inspect(const fs::path& path) {
    Ready();
    Seen seen;
    try {
        Magick::Image image;
        // Reads only the first frame of a multi-frame file.
        image.subRange(1);
        Open(image, path);
        seen.width = static_cast<unsigned>(image.columns());
        seen.height = static_cast<unsigned>(image.rows());
        seen.format = image.magick();
        seen.orientation = static_cast<int>(image.orientation());
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception&) {
        // The Warning handler comes first because Magick++ derives Warning from Exception. A
        // warning keeps whatever was filled in; only other errors clear the format to mark the
        // file unreadable.
        seen.format.clear();
    }
    return seen;
}

Rgb PixelAt(const fs::path& path, unsigned x, unsigned y) {
    Ready();
    Magick::Image image;
    Open(image, path);
    image.classType(MagickCore::DirectClass);  // pixelColor misreads palette pictures
    const Magick::ColorRGB color = image.pixelColor(x, y);
    // Inverted so that a = 1 means opaque, as Rgb documents.
    return {color.red(), color.green(), color.blue(), 1.0 - color.alpha()};
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // With the error_code overload, a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Writes the most significant byte first: 0x02100000 gives 02 10 00 00.
void PutBig(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// s15Fixed16Number
std::uint32_t Fixed(double v) {
    // Rounds half away from zero, then casts through two's complement. 1.0 gives 0x00010000.
    // 0.9642 gives 63189.8 + 0.5, truncated to 63190.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
}

// Twenty bytes: the "XYZ " type, four zero bytes, then three fixed-point numbers.
std::string XyzTag(double x, double y, double z) {
    std::string tag = "XYZ ";
    PutBig(tag, 0);
    for (double v : {x, y, z})
        PutBig(tag, Fixed(v));
    return tag;
}

} // namespace

std::string XcfPicture(int version) {
    const std::uint32_t width = 4, height = 3;
    // From version 11 each offset is 64 bits, written as a zero high word before the 32-bit value.
    const bool wide = version >= 11;
    const std::uint32_t pointer = wide ? 8 : 4;
    auto putPointer = [wide](std::string& out, std::uint32_t at) {
        if (wide)
            PutBig(out, 0);
        PutBig(out, at);
    };
    char magic[24];
    std::snprintf(magic, sizeof magic, "gimp xcf v%03d", version);
    // Version 0 has its own magic; any other version reads like "gimp xcf v011" for 11.
    std::string out = version == 0 ? "gimp xcf file" : magic;
    out.push_back('\0');
    for (std::uint32_t v : {width, height, 0u})  // RGB
        PutBig(out, v);
    if (version >= 4)
        PutBig(out, 150);  // 8-bit gamma
    for (std::uint32_t v : {17u, 1u})  // compression: RLE
        PutBig(out, v);
    out.push_back('\1');
    PutBig(out, 0);  // end of the properties
    PutBig(out, 0);
    // The layer follows the three pointers written next. For version 0 the bytes so far number 43,
    // so the layer starts at 43 + 12 = 55.
    const std::uint32_t layer = static_cast<std::uint32_t>(out.size()) + 3 * pointer;
    putPointer(out, layer);
    putPointer(out, 0);  // no more layers
    putPointer(out, 0);  // no channels
    const std::string name = std::string("Background") + '\0';
    for (std::uint32_t v : {width, height, 1u, static_cast<std::uint32_t>(name.size())})  // RGBA
        PutBig(out, v);
    out += name;
    PutBig(out, 0);  // end of the layer's properties
    PutBig(out, 0);
    // Skips the hierarchy and mask pointers so the hierarchy follows at once; the level and tile
    // offsets below are placed the same way.
    const std::uint32_t hierarchy = static_cast<std::uint32_t>(out.size()) + 2 * pointer;
    putPointer(out, hierarchy);
    putPointer(out, 0);  // no mask
    for (std::uint32_t v : {width, height, 4u})
        PutBig(out, v);
    const std::uint32_t level = static_cast<std::uint32_t>(out.size()) + 2 * pointer;
    putPointer(out, level);
    putPointer(out, 0);
    PutBig(out, width);
    PutBig(out, height);
    putPointer(out, static_cast<std::uint32_t>(out.size()) + 2 * pointer);
    putPointer(out, 0);
    for (unsigned char channel : {200, 30, 30, 255}) {  // each channel one run of 12
        // The count byte is width*height - 1 = 11, followed by the single channel value.
        out.push_back(static_cast<char>(width * height - 1));
        out.push_back(static_cast<char>(channel));
    }
    return out;
}

std::string RgbColourProfile() {
    const std::string name = "test RGB";
    std::string desc = "desc";
    PutBig(desc, 0);
    PutBig(desc, static_cast<std::uint32_t>(name.size() + 1));
    desc += name + '\0';
    // Zero counts and padding fill the rest of the description tag, making it 21 + 78 = 99 bytes.
    desc.append(4 + 4 + 2 + 1 + 67, '\0');  // no Unicode and no ScriptCode description
    std::string copyright = "text";
    PutBig(copyright, 0);
    copyright += std::string("none") + '\0';
    std::string curve = "curv";
    PutBig(curve, 0);
    PutBig(curve, 1);
    curve += std::string("\x02\x33", 2);  // gamma 2.2 as u8Fixed8
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"desc", desc},
        {"cprt", copyright},
        {"wtpt", XyzTag(0.9642, 1.0, 0.8249)},
        {"rXYZ", XyzTag(0.4361, 0.2225, 0.0139)},
        {"gXYZ", XyzTag(0.3851, 0.7169, 0.0971)},
        {"bXYZ", XyzTag(0.1431, 0.0606, 0.7141)},
        {"rTRC", curve},
        {"gTRC", curve},
        {"bTRC", curve},
    };
    std::string table, data;
    // Tag data starts after the 128-byte header, the count word and 12 bytes per tag: 128 + 4 +
    // 108 = 240.
    std::uint32_t offset = 128 + 4 + 12 * static_cast<std::uint32_t>(tags.size());
    PutBig(table, static_cast<std::uint32_t>(tags.size()));
    for (const auto& [signature, bytes] : tags) {
        table += signature;
        // Each offset uses the data length before appending, already padded to 4. desc sits at 240
        // and takes 99 bytes plus one pad byte, so cprt lands at 340.
        PutBig(table, offset + static_cast<std::uint32_t>(data.size()));
        PutBig(table, static_cast<std::uint32_t>(bytes.size()));
        data += bytes;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    std::string header;
    // The total size of the profile, header included.
    PutBig(header, 128 + static_cast<std::uint32_t>(table.size() + data.size()));
    PutBig(header, 0);
    PutBig(header, 0x02100000);
    header += "mntrRGB XYZ ";
    header.append(12, '\0');  // date
    // "acsp" lands at byte 36: 12 bytes of size, CMM and version, 12 of class and spaces, then 12
    // of date.
    header += "acsp";
    // Zero-fills up to the rendering intent at byte 64.
    header.append(64 - header.size(), '\0');
    PutBig(header, 0);  // perceptual
    // substr(8) drops the type and reserved bytes, leaving the 12 bytes of the three values at
    // byte 68.
    header += XyzTag(0.9642, 1.0, 0.8249).substr(8);  // the illuminant, D50
    header.append(128 - header.size(), '\0');
    return header + table + data;
}

} // namespace pictavo::test
