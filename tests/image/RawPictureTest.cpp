// Camera RAW pictures through LibRaw, on small linear DNG files written here: developed
// upright into the engine like any picture, sized without decoding, damaged ones refused.
#include "image/ImgConvert.h"
#include "image/ImgTasks.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

// A little-endian TIFF with one IFD, enough for a linear DNG (three 16-bit samples a pixel).
class DngWriter {
public:
    // One IFD field: the tag, the TIFF type code, the number of values and their encoded bytes.
    // Data of four bytes or less sits inside the entry, and longer data goes to the value area
    // after the IFD.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;  // 1 byte, 2 ascii, 3 short, 4 long, 5 rational, 10 signed rational
        std::uint32_t count;
        std::string data;    // little-endian values
    };

    // Writes the low byte first, matching the "II" byte order in the header. U32 builds on it the
    // same way, low half first.
    static std::string U16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
    static std::string U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v & 0xffff)) + U16(v >> 16); }
    static std::string Rational(std::int32_t num, std::int32_t den) {
        // A negative numerator is cast to its two's-complement bits, which a signed rational reads
        // back as negative.
        return U32(static_cast<std::uint32_t>(num)) + U32(static_cast<std::uint32_t>(den));
    }

    // `pixel(x, y)` gives the stored (not yet turned) colour.
    static std::string Write(unsigned width, unsigned height, int orientation,
                             const std::function<std::array<std::uint16_t, 3>(unsigned, unsigned)>& pixel) {
        // Samples are packed row by row, three 16-bit values a pixel, so 60x40 gives 60*40*3*2 =
        // 14400 bytes.
        std::string pixels;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                for (std::uint16_t v : pixel(x, y))
                    pixels += U16(v);
        // XYZ (D65) to linear sRGB: the "camera" sees sRGB primaries.
        const double xyzToRgb[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
        std::string matrix;
        for (double v : xyzToRgb)
            matrix += Rational(static_cast<std::int32_t>(v * 10000), 10000);
        // Entries are listed in ascending tag order, as TIFF readers expect. Entry 278 holds
        // `height` and 279 the whole pixel length, so the pixels form one block. `orientation` is
        // stored as given, so the reader, not this writer, turns the picture.
        std::vector<Entry> entries = {
            {254, 4, 1, U32(0)},
            {256, 4, 1, U32(width)},
            {257, 4, 1, U32(height)},
            {258, 3, 3, U16(16) + U16(16) + U16(16)},
            {259, 3, 1, U16(1)},
            {262, 3, 1, U16(34892)},  // LinearRaw
            {271, 2, 8, std::string("Pictavo", 8)},
            {272, 2, 5, std::string("Test", 5)},
            {273, 4, 1, U32(0)},  // strip offset, filled below
            {274, 3, 1, U16(static_cast<std::uint16_t>(orientation))},
            {277, 3, 1, U16(3)},
            {278, 4, 1, U32(height)},
            {279, 4, 1, U32(static_cast<std::uint32_t>(pixels.size()))},
            {284, 3, 1, U16(1)},
            {50706, 1, 4, std::string("\x01\x04\x00\x00", 4)},
            {50708, 2, 13, std::string("Pictavo Test", 13)},
            {50717, 4, 1, U32(65535)},
            {50721, 10, 9, matrix},
            {50728, 5, 3, Rational(1, 1) + Rational(1, 1) + Rational(1, 1)},
            {50778, 3, 1, U16(21)},
        };
        // The count word, 12 bytes per entry and the four-byte next-IFD offset: with these 20
        // entries, 2 + 240 + 4 = 246.
        const std::uint32_t ifdSize = 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
        std::uint32_t valuesSize = 0;  // values longer than four bytes follow the IFD
        for (const Entry& e : entries)
            valuesSize += e.data.size() > 4 ? static_cast<std::uint32_t>((e.data.size() + 1) / 2 * 2) : 0;
        std::string ifd = U16(static_cast<std::uint16_t>(entries.size()));
        std::string values;
        // Taken by reference so that the strip offset written into entry 273 is the value emitted.
        for (Entry& e : entries) {
            if (e.tag == 273)
                e.data = U32(8 + ifdSize + valuesSize);  // the pixels come last
            std::string field = e.data;
            if (field.size() > 4) {
                // The offset is taken before appending, so each value lands at 8 (the header) plus
                // the IFD plus the values before it.
                ifd += U16(e.tag) + U16(e.type) + U32(e.count) + U32(8 + ifdSize + static_cast<std::uint32_t>(values.size()));
                values += field;
                // Odd-length values are padded to an even size, so the next value stays on a word
                // boundary.
                if (field.size() % 2 != 0)
                    values += '\0';
            } else {
                // Short values are left-justified in the four-byte slot and zero-filled.
                field.resize(4, '\0');
                ifd += U16(e.tag) + U16(e.type) + U32(e.count) + field;
            }
        }
        // A zero next-IFD offset: this is the only IFD.
        ifd += U32(0);
        // The header's offset 8 places the IFD straight after it, which is why every offset above
        // adds 8.
        return std::string("II*\0", 4) + U32(8) + ifd + values + pixels;
    }
};

// Stored 60x40: left half red, right half blue.
std::array<std::uint16_t, 3> RedLeftBlueRight(unsigned x, unsigned) {
    // Columns 0 to 29 are red and 30 to 59 blue, whatever the row.
    if (x < 30)
        return {40000, 3000, 3000};
    return {3000, 3000, 40000};
}

// Every path lives under the fixture's tmp folder, so each test starts with fresh files.
class RawPictures : public test::TempDirTest {
protected:
    std::string Path(const std::string& name) const { return (tmp / name).string(); }
    std::string Out() const { return (tmp / "out").string(); }
};

TEST_F(RawPictures, DevelopsUprightAndSizesWithoutDecoding) {
    struct Case {
        int orientation;
        unsigned width;
        unsigned height;
        unsigned redX, redY;    // a point inside the red half, shown upright
        unsigned blueX, blueY;  // one inside the blue half
    };
    // Orientation 6: the camera was turned; shown upright the red half is on top.
    const Case cases[] = {{1, 60, 40, 10, 20, 50, 20}, {6, 40, 60, 20, 10, 20, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string dng = Path("camera" + std::to_string(c.orientation) + ".dng");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the engine reads it.
        std::ofstream(dng, std::ios::binary) << DngWriter::Write(60, 40, c.orientation, RedLeftBlueRight);
        ImgConvertPtr engine(CrceateImgConvert());
        ImgInfo info;
        // Sizes read from the header alone must already have the orientation applied.
        ASSERT_TRUE(engine->ReadInfo(&info, dng, 0, 0)) << engine->GetLastError();
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        const std::string out = Path("camera" + std::to_string(c.orientation) + ".jpg");
        // The && chain stops at the first failing step, and GetLastError then tells which step
        // failed.
        ASSERT_TRUE(engine->Load(dng) && engine->SetFormat("JPG") && engine->SetCompression(90, "JPG", 0) &&
                    engine->Save(out))
            << engine->GetLastError();
        const test::Seen seen = test::Inspect(out);
        EXPECT_EQ(seen.width, c.width);
        EXPECT_EQ(seen.height, c.height);
        const test::Rgb red = test::PixelAt(out, c.redX, c.redY);
        const test::Rgb blue = test::PixelAt(out, c.blueX, c.blueY);
        // Margins are checked rather than exact values, since development and JPEG shift colours.
        // The stored samples were 40000 against 3000, out of 65535.
        EXPECT_GT(red.r, red.b + 0.3);
        EXPECT_GT(blue.b, blue.r + 0.3);
    }
}

TEST_F(RawPictures, CompressLikeAnyPictureThroughTheModulesTask) {
    std::ofstream(Path("camera.dng"), std::ios::binary) << DngWriter::Write(60, 40, 1, RedLeftBlueRight);
    CiConvertArgs args;
    args.outputType = 2;
    args.outputFolder = Out();
    args.productSubfolder = 0;
    args.quality = 35;
    args.scalePercent = 50;
    CImgTaskResult result;
    result.sourcePath = Path("camera.dng");
    std::string error;
    CConvertTask task(nullptr, args, result.sourcePath, nullptr);
    // The target path is worked out before Run and handed in through the result.
    result.targetPath = OutputPathFor(task, error);
    task.Run(result);
    ASSERT_EQ(result.status, kConvertSucceeded) << result.errorText;
    EXPECT_EQ(fs::path(result.targetPath).filename(), "camera.jpg");  // keep format: JPG
    // A scalePercent of 50 halves the 60-pixel width to 30.
    EXPECT_EQ(test::Inspect(result.targetPath).width, 30u);
}

TEST_F(RawPictures, DamagedOnesFailWithAReasonAndLeaveNothing) {
    const std::string good = DngWriter::Write(60, 40, 1, RedLeftBlueRight);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first 60 bytes are the 8-byte header, the entry count, four whole entries and two bytes
    // of the fifth, so no pixels can be reached. The second case has no signature at all, and the
    // third is zero bytes under another raw extension.
    const Case cases[] = {
        {"header.dng", good.substr(0, 60)},
        {"garbage.dng", std::string(700, '\x5a')},
        {"empty.cr2", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
        ImgConvertPtr engine(CrceateImgConvert());
        ImgInfo info;
        // ReadInfo must both return false and mark the info as failed.
        EXPECT_FALSE(engine->ReadInfo(&info, Path(c.name), 0, 0));
        EXPECT_TRUE(info.failed);
        CiConvertArgs args;
        args.outputType = 2;
        args.outputFolder = Out();
        args.productSubfolder = 0;
        CImgTaskResult result;
        result.sourcePath = Path(c.name);
        std::string error;
        CConvertTask task(nullptr, args, result.sourcePath, nullptr);
        result.targetPath = OutputPathFor(task, error);
        task.Run(result);
        EXPECT_EQ(result.status, kConvertFailed);
        EXPECT_FALSE(result.errorText.empty());
        // FilesIn also gives an empty list for a missing folder, so this holds whether or not the
        // task created Out.
        EXPECT_EQ(test::FilesIn(Out()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace pictavo
