// The direct JPEG re-encoder: turning pictures upright, its memory budget and what it does with
// damaged data.
#include "image/JpegAdapter.h"
#include "image/MagickAdapter.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictavo;
using namespace pictavo::test;

namespace {

class JpegAdapterTest : public TempDirTest {
protected:
    std::string Photo(unsigned width, unsigned height)
    {
        const fs::path path = tmp.path() / "photo.jpg";
        DrawPhoto(path, width, height);
        return readFile(path);
    }

    // A picture that looks different after each of the eight turns and mirrorings: red grows to
    // the right, green downwards, and a fine grey texture shows a slip of one pixel. Stored with
    // `sampling` (4:2:0 as phones do; "grey" for one channel), with `icc` as its colour profile.
    std::string Pattern(unsigned width, unsigned height, const std::string& icc = {}, bool progressive = false,
                        const std::string& sampling = "2x2")
    {
        magick::Initialize({}, {}, 1);
        Magick::Image image(Magick::Geometry(width, height), Magick::Color("black"));
        image.modifyImage();
        Magick::Pixels view(image);
        Magick::PixelPacket* pixels = view.get(0, 0, width, height);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const double grey = 45 * std::sin(x * 0.9) * std::cos(y * 0.7);
                Magick::PixelPacket& p = pixels[y * width + x];
                p.red = Level(20 + 200.0 * x / (width - 1) + grey);
                p.green = Level(20 + 200.0 * y / (height - 1) + grey);
                p.blue = Level(128 + grey);
            }
        }
        view.sync();
        if (sampling == "grey")
            image.type(Magick::GrayscaleType);
        else
            image.defineValue("jpeg", "sampling-factor", sampling);
        if (!icc.empty())
            image.iccColorProfile(Magick::Blob(icc.data(), icc.size()));
        if (progressive)
            image.interlaceType(Magick::PlaneInterlace);
        image.quality(95);
        const fs::path path = tmp.path() / "pattern.jpg";
        Write(image, path);
        return readFile(path);
    }

    static MagickCore::Quantum Level(double level)
    {
        return static_cast<MagickCore::Quantum>(std::clamp(level, 0.0, 255.0) * 257);
    }

    // Reads JPEG bytes with Magick++.
    Magick::Image Decoded(const std::string& bytes, const std::string& name)
    {
        const fs::path path = tmp.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        Magick::Image image;
        Open(image, path);
        return image;
    }

    // The same data under a start-of-frame that claims another size.
    static std::string Claiming(std::string bytes, unsigned width, unsigned height)
    {
        const std::size_t sof = bytes.find("\xFF\xC0");
        EXPECT_NE(sof, std::string::npos);
        bytes[sof + 5] = static_cast<char>(height >> 8);
        bytes[sof + 6] = static_cast<char>(height & 0xFF);
        bytes[sof + 7] = static_cast<char>(width >> 8);
        bytes[sof + 8] = static_cast<char>(width & 0xFF);
        return bytes;
    }
};

// The JPEG with a minimal EXIF block that holds only `orientation`, right after its start.
std::string WithOrientation(const std::string& jpeg, int orientation)
{
    std::string exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif += static_cast<char>(orientation);
    exif.append(7, '\0');
    const std::size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + exif +
           jpeg.substr(2);
}

// Peak signal-to-noise ratio of two pictures of one size, over red, green and blue in 8 bits.
double Psnr(const Magick::Image& a, const Magick::Image& b)
{
    const std::size_t width = a.columns();
    const std::size_t height = a.rows();
    const Magick::PixelPacket* p = a.getConstPixels(0, 0, width, height);
    const Magick::PixelPacket* q = b.getConstPixels(0, 0, width, height);
    double sum = 0;
    for (std::size_t i = 0; i < width * height; ++i) {
        for (const double d : {double(p[i].red) - q[i].red, double(p[i].green) - q[i].green, double(p[i].blue) - q[i].blue})
            sum += (d / 257) * (d / 257);
    }
    const double mse = sum / (3.0 * width * height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every EXIF orientation is turned upright on the direct path, as ImageMagick's auto-orient
// shows it; the colour profile stays, the EXIF block goes unless metadata is kept, and then it
// says the picture is upright.
TEST_F(JpegAdapterTest, TurnsEveryOrientationUpright)
{
    std::string icc(132, '\0');
    icc[3] = static_cast<char>(icc.size());
    icc.replace(36, 4, "acsp");
    icc.replace(80, 12, "test profile");
    // Partial blocks at the edges, which move when turned. Even sizes are turned on their planes
    // of samples (chroma averaged down to 4:2:0 where it was finer), an odd one and grey on
    // whole pixels.
    struct Source {
        unsigned width;
        unsigned height;
        const char* sampling;
    };
    const Source sources[] = {{50, 36, "2x2"}, {50, 36, "1x1"}, {50, 36, "2x1"}, {45, 29, "2x2"}, {50, 36, "grey"}};
    for (const auto& [width, height, sampling] : sources) {
        const std::string pattern = Pattern(width, height, icc, false, sampling);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " + sampling + ", orientation " +
                         std::to_string(orientation));
            const std::string bytes = WithOrientation(pattern, orientation);
            const bool sideways = orientation >= 5;
            const unsigned shownWidth = sideways ? height : width;
            const unsigned shownHeight = sideways ? width : height;
            jpeg::Header header;
            ASSERT_TRUE(jpeg::ReadHeader(bytes, header).ok());
            EXPECT_TRUE(header.direct);
            EXPECT_EQ(header.orientation, orientation);
            EXPECT_EQ(header.width, shownWidth);
            EXPECT_EQ(header.height, shownHeight);

            Magick::Image expected = Decoded(bytes, "source.jpg");
            expected.autoOrient();
            for (const bool keepMetadata : {false, true}) {
                SCOPED_TRACE(keepMetadata ? "metadata kept" : "metadata dropped");
                std::string out;
                ASSERT_TRUE(jpeg::Recompress(bytes, 95, keepMetadata, nullptr, out).ok());
                Magick::Image seen = Decoded(out, "out.jpg");
                ASSERT_EQ(seen.columns(), shownWidth);
                ASSERT_EQ(seen.rows(), shownHeight);
                EXPECT_GE(Psnr(seen, expected), 40.0);
                const Magick::Blob profile = seen.iccColorProfile();
                EXPECT_EQ(std::string(static_cast<const char*>(profile.data()), profile.length()), icc);
                EXPECT_EQ(seen.profile("exif").length() > 0, keepMetadata);
                EXPECT_TRUE(seen.orientation() == MagickCore::UndefinedOrientation ||
                            seen.orientation() == MagickCore::TopLeftOrientation)
                    << seen.orientation();
            }
        }
    }
}

TEST_F(JpegAdapterTest, APictureOverTheBudgetFailsInsteadOfTakingTheMemory)
{
    const std::string photo = Photo(1200, 900);
    // A progressive source keeps its coefficients, 3 bytes a pixel at 4:2:0, in the decoder's
    // half of the budget; turned sideways the decoded picture, 1.5 more, shares that half.
    const std::string progressive = Pattern(600, 400, {}, true);
    const std::size_t eightBytesAPixel = 8u * 600 * 400;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t budget;
        bool ok;
    };
    const Case cases[] = {
        {"within the budget", photo, jpeg::kRecompressMemory, true},
        {"over a small budget", photo, 256 * 1024, false},
        // 60000 x 60000 would hold 10 GB of coefficients for the optimised tables.
        {"a header claiming 60000 x 60000", Claiming(photo, 60000, 60000), jpeg::kRecompressMemory, false},
        {"sideways, claiming 60000 x 60000", WithOrientation(Claiming(photo, 60000, 60000), 6), jpeg::kRecompressMemory, false},
        {"progressive upright in 8 bytes a pixel", progressive, eightBytesAPixel, true},
        {"progressive sideways in 8 bytes a pixel", WithOrientation(progressive, 6), eightBytesAPixel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const ImgStatus status = jpeg::Recompress(c.bytes, 80, false, nullptr, out, c.budget);
        EXPECT_EQ(status.ok(), c.ok) << status.text;
        EXPECT_EQ(out.empty(), !c.ok);
        if (!c.ok) {
            EXPECT_EQ(status.code, ImgError::Damaged);
        }
    }
}

// Data that ends long before the rows its header claims: the re-encoder stops at the damage
// rather than making up the missing rows, turned or not.
TEST_F(JpegAdapterTest, DamagedDataStopsAtTheFirstDamagedRows)
{
    const std::string bytes = Claiming(Photo(64, 48), 4000, 4000);
    for (const int orientation : {1, 6, 3}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        std::int64_t rows = 0;
        std::int64_t total = 0;
        const jpeg::ProgressFn progress = [&](const char*, std::int64_t done, std::int64_t all) {
            rows = std::max(rows, done);
            total = all;
            return true;
        };
        std::string out;
        const ImgStatus status = jpeg::Recompress(WithOrientation(bytes, orientation), 80, false, progress, out);
        EXPECT_EQ(status.code, ImgError::Damaged);
        EXPECT_TRUE(out.empty());
        EXPECT_LT(rows, 200) << "of " << total;
    }
}

// A turned picture is decoded whole, then encoded: a cancel in either part stops it.
TEST_F(JpegAdapterTest, ATurnedPictureStopsWhenCancelledWhileDecodingOrEncoding)
{
    const std::string bytes = WithOrientation(Photo(300, 200), 6);
    for (const std::string stopAt : {"Load/", "Save/"}) {
        SCOPED_TRACE(stopAt);
        bool asked = false;
        const jpeg::ProgressFn progress = [&](const char* tag, std::int64_t, std::int64_t) {
            asked = asked || std::string(tag).rfind(stopAt, 0) == 0;
            return !asked;
        };
        std::string out;
        const ImgStatus status = jpeg::Recompress(bytes, 80, false, progress, out);
        EXPECT_TRUE(asked);
        EXPECT_EQ(status.code, ImgError::Cancelled);
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
