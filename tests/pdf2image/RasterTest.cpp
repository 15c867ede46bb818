// The raster layer: encoders by MIME type, the stored resolution, format limits, scaling.
#include "common/TestDirs.h"
#include "pdf2image/Raster.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>

namespace pictavo {
namespace {

using test::TempDirTest;

// A bitmap with a red left half and a blue right half.
CRasterBitmap TwoColours(int w, int h)
{
    CRasterBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.MutableRow(y) + 3 * x;
            bool left = x < w / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
        }
    return b;
}

int DpiOf(const QImage& image)
{
    return static_cast<int>(std::lround(image.dotsPerMeterX() * 0.0254));
}

TEST(RasterTest, MimeTypeFollowsTheExtensionExactly)
{
    EXPECT_EQ(MimeTypeForExtension("jpg"), "image/jpeg");
    EXPECT_EQ(MimeTypeForExtension("jepg"), "image/jpeg");
    EXPECT_EQ(MimeTypeForExtension("png"), "image/png");
    EXPECT_EQ(MimeTypeForExtension("bmp"), "image/bmp");
    EXPECT_EQ(MimeTypeForExtension("JPG"), "image/bmp");
    EXPECT_EQ(MimeTypeForExtension("tif"), "image/bmp");
    EXPECT_EQ(FindEncoder("image/gif"), nullptr);
}

class SaveBitmapTest : public TempDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveBitmapTest, WritesPixelsAndResolution)
{
    const std::string ext = GetParam();
    CRasterBitmap bitmap = TwoColours(101, 37);  // odd sizes exercise row padding
    bitmap.SetResolution(144);
    const std::string path = (tmp / ("out." + ext)).string();
    writeFile("out." + ext, "");  // a reserved, empty file is written over
    ASSERT_TRUE(SaveBitmap(bitmap, path, ext));

    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format().toStdString(), ext == "jpg" ? "jpeg" : ext);
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.width(), 101);
    EXPECT_EQ(image.height(), 37);
    EXPECT_EQ(DpiOf(image), 144);
    QColor left = image.pixelColor(10, 18);
    QColor right = image.pixelColor(90, 18);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    EXPECT_FALSE(image.hasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveBitmapTest, ::testing::Values("jpg", "png", "bmp"));

TEST_F(TempDirTest, SaveBitmapFailsWhenTheFileIsNotThere)
{
    // The encoders only write over a reserved file; they never create one.
    CRasterBitmap bitmap(8, 8);
    EXPECT_FALSE(SaveBitmap(bitmap, (tmp / "missing" / "a.png").string(), "png"));
    EXPECT_FALSE(SaveBitmap(CRasterBitmap(), (tmp / "a.png").string(), "png"));
}

TEST(RasterTest, FormatLimits)
{
    EXPECT_TRUE(FormatCanHold("image/jpeg", 65500, 65500));
    EXPECT_FALSE(FormatCanHold("image/jpeg", 1000, 65501));
    EXPECT_FALSE(FormatCanHold("image/jpeg", 65501, 10));
    EXPECT_TRUE(FormatCanHold("image/png", 1588, 1000000));
    EXPECT_FALSE(FormatCanHold("image/png", 1588, 1000001));
    EXPECT_TRUE(FormatCanHold("image/bmp", 1588, 900000));      // 4.3 GB would not fit in 32 bits
    EXPECT_FALSE(FormatCanHold("image/bmp", 1588, 1000000));
    EXPECT_FALSE(FormatCanHold("image/png", 0, 10));
}

TEST(RasterTest, DrawScaledFillsTheTargetRectangle)
{
    CRasterBitmap canvas(40, 10);
    CRasterBitmap page = TwoColours(10, 5);
    ASSERT_TRUE(DrawScaled(page, canvas, 20, 0, 20, 10));  // doubled into the right half
    EXPECT_EQ(canvas.Row(5)[3 * 5], 255);                    // left half untouched: white
    EXPECT_EQ(canvas.Row(5)[3 * 5 + 1], 255);
    EXPECT_GT(canvas.Row(5)[3 * 22], 200);                   // red
    EXPECT_LT(canvas.Row(5)[3 * 22 + 2], 60);
    EXPECT_GT(canvas.Row(5)[3 * 38 + 2], 200);               // blue
    EXPECT_TRUE(DrawScaled(page, canvas, 35, 0, 10, 5));     // clipped at the edge
    CRasterBitmap same = ScaledTo(page, 10, 5);
    EXPECT_EQ(same.Row(0), page.Row(0));                     // no copy when the size matches
}

} // namespace
} // namespace pictavo
