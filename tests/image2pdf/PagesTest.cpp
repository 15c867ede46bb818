// How pictures stand on the PDF's pages: turned as their orientation tags say (as ImageMagick's
// -auto-orient turns them), embedded as they are wherever img2pdf can take them, and as wide as
// one another with uniform width. The real script, Pillow, img2pdf and the imaging engine run;
// poppler draws the pages.
#include "Image2PdfTestSupport.h"

#include "common/TestDirs.h"
#include "framework/Naming.h"
#include "image2pdf/CImg2PdfScript.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Draws pictures in four coloured quarters (red, green / blue, yellow), one per argument
// "path|format|width|height|orientation|dpi" (orientation -1 or dpi 0: none stated).
constexpr const char* kDrawQuarters = R"(import sys
from PIL import Image
for spec in sys.argv[1:]:
    path, fmt, w, h, orientation, dpi = spec.split("|")
    w, h, orientation, dpi = int(w), int(h), int(orientation), int(dpi)
    im = Image.new("RGB", (w, h))
    for i, colour in enumerate([(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]):
        x, y = (i % 2) * (w // 2), (i // 2) * (h // 2)
        im.paste(colour, (x, y, x + w - w // 2, y + h - h // 2))
    options = {"dpi": (dpi, dpi)} if dpi else {}
    if fmt == "TIFF_LZW":  # compressed: Pillow decodes it through libtiff
        fmt, options["compression"] = "TIFF", "tiff_lzw"
    if orientation >= 0 and fmt == "TIFF":
        options["tiffinfo"] = {274: orientation}
    elif orientation >= 0:
        exif = Image.Exif()
        exif[0x0112] = orientation
        options["exif"] = exif.tobytes()
    im.save(path, fmt, **options)
)";

struct Quarters {
    std::string path;
    const char* format; // Pillow's name; "TIFF_LZW": a compressed TIFF; "BIGTIFF": a TIFF
                        // rewritten as BigTIFF by ImageMagick
    int width, height;
    int orientation; // -1: none
    int dpi;
};

// A page or picture as it is seen: its size and the colours of its four quarters.
struct Seen {
    int width = 0;
    int height = 0;
    std::string quarters; // "R G / B RG" for an upright picture
};

std::string ColourAt(const QImage& image, double fx, double fy)
{
    const QRgb pixel = image.pixel(static_cast<int>(image.width() * fx), static_cast<int>(image.height() * fy));
    std::string name;
    name += qRed(pixel) > 128 ? "R" : "";
    name += qGreen(pixel) > 128 ? "G" : "";
    name += qBlue(pixel) > 128 ? "B" : "";
    return name.empty() ? "K" : name;
}

Seen Look(const fs::path& png)
{
    const QImage image(QString::fromStdString(png.string()));
    if (image.isNull())
        return {};
    return {image.width(), image.height(),
            ColourAt(image, 0.25, 0.25) + " " + ColourAt(image, 0.75, 0.25) + " / " + ColourAt(image, 0.25, 0.75) +
                " " + ColourAt(image, 0.75, 0.75)};
}

class PagesTest : public TempDirTest {
protected:
    std::string Path(const std::string& name) const { return (tmp / "pictures" / name).string(); }

    void Draw(const std::vector<Quarters>& pictures)
    {
        fs::create_directories(tmp / "pictures");
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", kDrawQuarters};
        for (const Quarters& q : pictures) {
            const bool big = std::string(q.format) == "BIGTIFF";
            argv.push_back((big ? q.path + ".classic.tif" : q.path) + "|" + (big ? "TIFF" : q.format) + "|" +
                           std::to_string(q.width) + "|" + std::to_string(q.height) + "|" +
                           std::to_string(q.orientation) + "|" + std::to_string(q.dpi));
        }
        int code = -1;
        const std::string out = RunTool(argv, code);
        ASSERT_EQ(code, 0) << out;
        for (const Quarters& q : pictures) {
            if (std::string(q.format) != "BIGTIFF")
                continue;
            RunTool({"/usr/bin/convert", q.path + ".classic.tif", "TIFF64:" + q.path}, code);
            ASSERT_EQ(code, 0);
            fs::remove(q.path + ".classic.tif");
        }
    }

    // The picture as ImageMagick shows it upright.
    Seen Upright(const std::string& picture)
    {
        const fs::path png = tmp / "upright.png";
        int code = -1;
        const std::string out = RunTool({"/usr/bin/convert", picture, "-auto-orient", png.string()}, code);
        EXPECT_EQ(code, 0) << out;
        return Look(png);
    }

    // The PDF's pages as poppler draws them at 72 dpi (a point a pixel), turns included.
    std::vector<Seen> Pages(const std::string& pdf)
    {
        const fs::path folder = tmp / "pages";
        fs::remove_all(folder);
        fs::create_directories(folder);
        int code = -1;
        RunTool({"/usr/bin/pdftoppm", "-r", "72", "-png", pdf, (folder / "p").string()}, code);
        EXPECT_EQ(code, 0);
        std::vector<std::string> files = listFiles(folder);
        std::sort(files.begin(), files.end());
        std::vector<Seen> pages;
        for (const std::string& file : files)
            pages.push_back(Look(folder / file));
        return pages;
    }

    // Runs the real script on the pictures; the PDF's path, or empty when the run failed.
    std::string Convert(const std::vector<std::string>& pictures, bool uniformWidth)
    {
        const fs::path folder = tmp / "out";
        fs::create_directories(folder);
        Img2PdfRequest request;
        request.pictures = pictures;
        request.outputFolder = folder.string() + "/";
        request.outputFile = MakeUniqueFile(request.outputFolder, "result", "pdf");
        request.uniformWidth = uniformWidth ? 1 : 0;
        CImg2PdfScript runner({"/usr/bin/python3", RealScriptDir()});
        std::string error;
        runner.onError = [&](int, const std::string& message, const std::string& detail) {
            error = message + ": " + detail;
        };
        const bool ok = runner.Run(request);
        EXPECT_TRUE(ok) << error;
        return ok ? request.outputFile : std::string();
    }
};

// Every orientation of every format the script opens that can state one, alone (one PDF per
// picture) and merged, with and without uniform width. A PNG's EXIF orientation is not
// followed, as ImageMagick does not follow it; invalid values (0) leave the picture as stored.
TEST_F(PagesTest, PicturesStandAsImageMagickTurnsThemInEveryMode)
{
    std::vector<Quarters> pictures;
    for (int orientation = 0; orientation <= 8; ++orientation)
        pictures.push_back({Path("jpeg" + std::to_string(orientation) + ".jpg"), "JPEG", 60, 120, orientation, 72});
    for (int orientation = 2; orientation <= 8; ++orientation)
        pictures.push_back({Path("tiff" + std::to_string(orientation) + ".tif"), "TIFF", 60, 120, orientation, 72});
    for (int orientation : {5, 6})
        pictures.push_back({Path("png" + std::to_string(orientation) + ".png"), "PNG", 60, 120, orientation, 72});
    pictures.push_back({Path("lzw7.tif"), "TIFF_LZW", 60, 120, 7, 72});
    pictures.push_back({Path("big6.tif"), "BIGTIFF", 60, 120, 6, 72});
    // Wider than every other picture: with uniform width the others go through the engine.
    const Quarters wide = {Path("wide.jpg"), "JPEG", 240, 40, 1, 72};
    Draw(pictures);
    Draw({wide});

    std::vector<std::string> paths;
    std::vector<Seen> upright;
    for (const Quarters& q : pictures) {
        paths.push_back(q.path);
        upright.push_back(Upright(q.path));
    }
    // The page of picture i at `width` points as shown, with the picture's aspect.
    const auto expectPage = [&](const Seen& page, std::size_t i, int width) {
        SCOPED_TRACE(pictures[i].path);
        EXPECT_EQ(page.quarters, upright[i].quarters);
        const double height = static_cast<double>(width) * upright[i].height / upright[i].width;
        EXPECT_NEAR(page.width, width, 1);
        EXPECT_NEAR(page.height, height, 1);
    };

    // Merged: the pages in list order.
    const std::vector<Seen> merged = Pages(Convert(paths, false));
    ASSERT_EQ(merged.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        expectPage(merged[i], i, upright[i].width);

    std::vector<std::string> withWide = paths;
    withWide.insert(withWide.begin(), wide.path);
    const std::vector<Seen> uniform = Pages(Convert(withWide, true));
    ASSERT_EQ(uniform.size(), withWide.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        expectPage(uniform[i + 1], i, wide.width);

    // One PDF per picture, for a picture of each way of turning: by img2pdf's page (JPEG 6),
    // by the script (JPEG 5, TIFF), not at all (JPEG 0, PNG). Alone, a picture is its own
    // widest, so uniform width changes nothing but the script's arguments: each picture runs
    // one way or the other.
    const std::set<std::string> alone = {Path("jpeg0.jpg"), Path("jpeg5.jpg"), Path("jpeg6.jpg"), Path("tiff3.tif"),
                                         Path("tiff6.tif"), Path("png6.png"),  Path("lzw7.tif"),  Path("big6.tif")};
    bool uniformAlone = false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (alone.count(paths[i]) == 0)
            continue;
        uniformAlone = !uniformAlone;
        const std::vector<Seen> single = Pages(Convert({paths[i]}, uniformAlone));
        ASSERT_EQ(single.size(), 1u);
        expectPage(single[0], i, upright[i].width);
    }
}

// img2pdf takes JPEGs only in the orientations it can show by turning the page: a mirrored or
// invalid one is re-encoded, alone; the other photos of the PDF stay byte for byte.
TEST_F(PagesTest, APictureTurnedByTheScriptLeavesTheOtherPhotosAsTheyAre)
{
    const std::vector<std::string> photos = {Path("a.jpg"), Path("b.jpg"), Path("c.jpg")};
    for (const std::string& photo : photos)
        DrawPicture(photo, PictureKind::Jpeg, 200, 150);
    for (int orientation : {5, 0}) {
        SCOPED_TRACE(orientation);
        const std::string odd = Path("odd" + std::to_string(orientation) + ".jpg");
        Draw({{odd, "JPEG", 60, 120, orientation, 72}});

        const std::string pdf = Convert({photos[0], photos[1], odd, photos[2]}, false);

        const PdfFacts facts = InspectPdf(pdf);
        EXPECT_TRUE(facts.checked);
        EXPECT_EQ(facts.imageEncodings, (std::vector<std::string>{"jpeg", "jpeg", "image", "jpeg"}));
        const std::string bytes = readFile(pdf);
        for (const std::string& photo : photos)
            EXPECT_NE(bytes.find(readFile(photo)), std::string::npos) << photo;
        const std::vector<Seen> pages = Pages(pdf);
        ASSERT_EQ(pages.size(), 4u);
        EXPECT_EQ(pages[2].quarters, Upright(odd).quarters);
    }
}

// Uniform width makes the pages one width, the widest picture's page width (the first of
// them), whatever resolution each picture states; each page keeps its picture's aspect.
// Without it each page has its picture's natural size.
TEST_F(PagesTest, UniformWidthGivesPagesOfOneWidth)
{
    const std::vector<Quarters> pictures = {
        {Path("at72.jpg"), "JPEG", 256, 128, -1, 72},
        {Path("stated-none.jpg"), "JPEG", 256, 192, -1, 0}, // 96 dpi: 192 pt wide by nature
        {Path("at144.png"), "PNG", 256, 64, -1, 144},
        {Path("narrow.jpg"), "JPEG", 128, 128, -1, 300},   // scaled up by the engine
        {Path("sideways.jpg"), "JPEG", 100, 256, 6, 72},  // 256 x 100 upright
    };
    Draw(pictures);
    std::vector<std::string> paths;
    for (const Quarters& q : pictures)
        paths.push_back(q.path);
    struct Case {
        bool uniform;
        std::vector<std::pair<int, int>> pages; // as shown, in points
    };
    const Case cases[] = {
        {true, {{256, 128}, {256, 192}, {256, 64}, {256, 256}, {256, 100}}},
        {false, {{256, 128}, {192, 144}, {128, 32}, {31, 31}, {256, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uniform);
        const std::vector<Seen> pages = Pages(Convert(paths, c.uniform));
        ASSERT_EQ(pages.size(), c.pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(pictures[i].path);
            EXPECT_NEAR(pages[i].width, c.pages[i].first, 1);
            EXPECT_NEAR(pages[i].height, c.pages[i].second, 1);
            EXPECT_EQ(pages[i].quarters, Upright(pictures[i].path).quarters);
        }
    }
}

} // namespace
} // namespace pictavo::test
