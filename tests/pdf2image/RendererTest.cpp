// The renderer against poppler's own page renderer (the object interface, with antialiasing,
// text antialiasing and text hinting): the same pixels, byte for byte, whole or in slices.
#include "RenderFixtures.h"
#include "pdf2image/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <fstream>
#include <cstdlib>
#include <memory>

namespace pictavo {
namespace {

using test::DrawnPage;
using test::DrawnPdf;

std::vector<char> Bytes(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

// Row `y` of a reference picture as RGB bytes.
struct Reference {
    poppler::image image;
    const std::uint8_t* Row(int y) const
    {
        return reinterpret_cast<const std::uint8_t*>(image.const_data()) + y * image.bytes_per_row();
    }
};

Reference RenderWithPageRenderer(const std::string& pdf, int index, int dpi)
{
    std::vector<char> data = Bytes(pdf);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&data));
    std::unique_ptr<poppler::page> page(doc->create_page(index));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    renderer.set_image_format(poppler::image::format_rgb24);
    return {renderer.render_page(page.get(), dpi, dpi, -1, -1, -1, -1, poppler::rotate_0)};
}

// Rows of `a` from `aTop` against rows of `b` from 0; the first differing row, or -1.
int FirstDifferentRow(const CRasterBitmap& a, int aTop, const CRasterBitmap& b)
{
    for (int y = 0; y < b.Height(); ++y)
        if (std::memcmp(a.Row(aTop + y), b.Row(y), static_cast<size_t>(b.Width()) * 3) != 0)
            return aTop + y;
    return -1;
}

const std::vector<DrawnPage> kPages = {
    {595, 842, 0, 0, ""},        // A4
    {612, 792, 90, 0, ""},       // letter, turned a quarter
    {500.5, 700.25, 270, 20.5, ""},  // cropped, odd sizes, turned three quarters
    {200, 100, 180, 0, ""},      // small, upside down
};

TEST(RendererTest, PixelsEqualThePageRenderers)
{
    std::string pdf = DrawnPdf(kPages);
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(pdf));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->PageCount(), 4);
    for (int dpi : {48, 96, 192}) {
        for (int index = 0; index < 4; ++index) {
            Reference want = RenderWithPageRenderer(pdf, index, dpi);
            CRasterBitmap got = doc->RenderPage(index, dpi);
            ASSERT_FALSE(got.IsNull());
            ASSERT_EQ(got.Width(), want.image.width()) << index << " at " << dpi;
            ASSERT_EQ(got.Height(), want.image.height()) << index << " at " << dpi;
            std::optional<PixelSize> planned = doc->PageSize(index, dpi);
            ASSERT_TRUE(planned);
            EXPECT_EQ(planned->width, got.Width());
            EXPECT_EQ(planned->height, got.Height());
            EXPECT_EQ(got.Dpi(), dpi);
            int different = -1;
            for (int y = 0; y < got.Height() && different < 0; ++y)
                if (std::memcmp(got.Row(y), want.Row(y), static_cast<size_t>(got.Width()) * 3) != 0)
                    different = y;
            EXPECT_EQ(different, -1) << "page " << index << " at " << dpi << " dpi";
        }
    }
}

TEST(RendererTest, SlicesHaveTheRowsOfTheWholePage)
{
    // poppler places a slice by a transform computed in floating point: a coordinate that
    // lands exactly on a pixel edge of the whole page (say a baseline at a whole point at
    // 96 dpi) may round the other way in a slice. Such ties do not occur in real documents'
    // coordinates; here the drawing is moved off them.
    std::vector<DrawnPage> pages = kPages;
    for (DrawnPage& page : pages)
        page.content = "q 1 0 0 1 0.2913 0.1371 cm\n" + test::BusyContent(page.width, page.height) + "Q\n";
    std::string pdf = DrawnPdf(pages);
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(pdf));
    ASSERT_TRUE(doc);
    for (int index : {0, 2}) {
        for (int dpi : {96, 192}) {
            std::optional<PageRaster> raster = doc->Raster(index, dpi);
            ASSERT_TRUE(raster);
            CRasterBitmap whole = doc->RenderRows(*raster, 0, raster->height);
            ASSERT_FALSE(whole.IsNull());
            for (int band : {1, 97, raster->height - 1}) {
                for (int top = 0; top < raster->height; top += band) {
                    int rows = std::min(band, raster->height - top);
                    CRasterBitmap slice = doc->RenderRows(*raster, top, rows);
                    ASSERT_FALSE(slice.IsNull());
                    ASSERT_EQ(slice.Width(), whole.Width());
                    ASSERT_EQ(slice.Height(), rows);
                    ASSERT_EQ(FirstDifferentRow(whole, top, slice), -1)
                        << "page " << index << " at " << dpi << " dpi, band " << band << " at " << top;
                    if (band == 1 && top == 8)
                        top = raster->height - 8;  // single rows: both ends are enough
                }
            }
        }
    }
}

TEST(RendererTest, StretchedPagesAreDrawnAtTheirSize)
{
    std::string pdf = DrawnPdf(kPages);
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(pdf));
    std::optional<PageRaster> raster = doc->RasterStretched(3, 531, 400);
    ASSERT_TRUE(raster);
    CRasterBitmap whole = doc->RenderRows(*raster, 0, 400);
    ASSERT_EQ(whole.Width(), 531);
    ASSERT_EQ(whole.Height(), 400);
    CRasterBitmap lower = doc->RenderRows(*raster, 150, 250);
    EXPECT_EQ(FirstDifferentRow(whole, 150, lower), -1);
}

TEST(RendererTest, TheDeviceKeptAcrossPagesChangesNoPixels)
{
    // One document renders pages in an order that reuses fonts; a fresh document per page
    // and a reopened one give the same pixels.
    std::string pdf = DrawnPdf(kPages);
    std::unique_ptr<CPdfDocument> kept = CPdfDocument::Load(Bytes(pdf));
    std::unique_ptr<CPdfDocument> again = kept->Reopen();
    ASSERT_TRUE(again);
    for (int index : {0, 1, 0, 3, 2, 0}) {
        CRasterBitmap a = kept->RenderPage(index, 96);
        CRasterBitmap b = CPdfDocument::Load(Bytes(pdf))->RenderPage(index, 96);
        CRasterBitmap c = again->RenderPage(index, 96);
        ASSERT_EQ(a.Height(), b.Height());
        EXPECT_EQ(FirstDifferentRow(a, 0, b), -1) << index;
        EXPECT_EQ(FirstDifferentRow(a, 0, c), -1) << index;
    }
}

TEST(RendererTest, AbortStopsThePageAndGivesNoPicture)
{
    std::string pdf = DrawnPdf({{595, 842, 0, 0, test::SlowContent(20000)}});
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(pdf));
    int asked = 0;
    CRasterBitmap bitmap = doc->RenderPage(0, 96, [&] { return ++asked > 3; });
    EXPECT_TRUE(bitmap.IsNull());
    EXPECT_LE(asked, 5);  // stopped at the first answer that said so
    EXPECT_FALSE(doc->RenderPage(0, 48).IsNull());  // the document still renders afterwards
}

// Every "q" copies the graphics state: a page nested deeper than any real one fails instead of
// taking gigabytes, and the next page of the same document still renders.
TEST(RendererTest, GraphicsStateNestingIsBounded)
{
    auto nested = [](int depth, bool closed) {
        std::string content;
        for (int i = 0; i < depth; ++i)
            content += "q ";
        content += "0 0 1 rg 10 10 100 100 re f ";
        for (int i = 0; closed && i < depth; ++i)
            content += "Q ";
        return content;
    };
    const struct {
        int depth;
        bool closed;
        bool renders;
    } cases[] = {{2000, true, true}, {2000, false, true}, {30000, false, false}, {30000, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.closed ? " closed" : " unclosed"));
        std::string pdf = DrawnPdf({{200, 200, 0, 0, nested(c.depth, c.closed)}, {200, 200, 0, 0, nested(1, true)}});
        std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(pdf));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->RenderPage(0, 48).IsNull(), !c.renders);
        EXPECT_FALSE(doc->RenderPage(1, 48).IsNull());
    }
}

// poppler reads an embedded font whole: a font program larger than any real one fails the page
// instead of taking its size in memory, wherever the page's resources reach it.
TEST(RendererTest, OversizedFontProgramsFailThePage)
{
    constexpr std::size_t kMiB = 1024 * 1024;
    const struct {
        std::size_t bytes;
        const char* how;
        bool renders;
    } cases[] = {{kMiB, "page", true},       {kMiB, "annot", true},       {65 * kMiB, "page", false},
                 {65 * kMiB, "form", false}, {65 * kMiB, "annot", false}, {65 * kMiB, "cid", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes / kMiB << " MiB through " << c.how);
        std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(test::EmbeddedFontPdf(c.bytes, c.how)));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->RenderPage(0, 48).IsNull(), !c.renders);
        EXPECT_EQ(doc->RenderPage(0, 48).IsNull(), !c.renders);  // and again, with the walk remembered
    }
}

TEST(RendererTest, PagesThatCannotBeReadGiveNothing)
{
    std::unique_ptr<CPdfDocument> doc = CPdfDocument::Load(Bytes(DrawnPdf({test::DrawnPage{}})));
    EXPECT_FALSE(doc->Raster(1, 96));
    EXPECT_FALSE(doc->Raster(-1, 96));
    EXPECT_FALSE(doc->RasterStretched(0, 0, 10));
    EXPECT_TRUE(doc->RenderPage(1, 96).IsNull());
    std::optional<PageRaster> raster = doc->Raster(0, 48);
    EXPECT_TRUE(doc->RenderRows(*raster, raster->height - 1, 2).IsNull());  // past the last row
    EXPECT_FALSE(CPdfDocument::Load(Bytes("%PDF-1.4 nothing else")));
    EXPECT_FALSE(CPdfDocument::Load(std::vector<char>()));
}

} // namespace
} // namespace pictavo
