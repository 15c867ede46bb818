/*
 * Checks the single, shared format catalogue and the helpers built on it: the table's size, id
 * order and naming, lookup by id with an empty row for ids it lacks, and matching file extensions
 * against the readable set. It also checks the file-dialog filter patterns, the output-format and
 * keep-format choices, the PDF path test and the mode and strength names. Every test reads the
 * catalogue through Instance, and two tests compare addresses to show that a list is built once
 * and the same object is returned on each call.
 */
#include "image/FormatCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pictavo {
namespace {

CiFormatCatalog& Catalog() {
    return CiFormatCatalog::Instance();
}

TEST(FormatCatalog, HoldsTheFormatsInIdOrderWithUpperCaseNames) {
    const auto& formats = Catalog().GetFormats();
    // 83 rows, 82 of them readable: exactly one row cannot be read, and brf, with readable 0
    // below, is that row.
    EXPECT_EQ(formats.size(), 83u);
    EXPECT_EQ(Catalog().GetReadableFormats().size(), 82u);
    EXPECT_EQ(Catalog().GetWritableFormats().size(), 57u);
    EXPECT_TRUE(std::is_sorted(formats.begin(), formats.end(),
                               [](const CiFormatInfo& a, const CiFormatInfo& b) { return a.id < b.id; }));
    // The name is always the upper-cased extension, for example png24 gives PNG24.
    for (const CiFormatInfo& row : formats) {
        std::string upper = row.ext;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(row.name, upper);
    }
    EXPECT_EQ(&formats, &Catalog().GetFormats());  // filled once
}

TEST(FormatCatalog, FindsRowsByIdAndAnswersNoneForGaps) {
    struct Case {
        int id;
        const char* ext;
        int readable;
        int writable;
    };
    // brf can only be written and svg can only be read; the rest are both.
    const Case cases[] = {{6, "bmp", 1, 1}, {32, "jpg", 1, 1}, {62, "png", 1, 1}, {80, "tif", 1, 1},
                          {7, "brf", 0, 1}, {78, "svg", 1, 0}, {91, "xpm", 1, 1}};
    for (const Case& c : cases) {
        const CiFormatInfo row = Catalog().FindById(c.id);
        EXPECT_EQ(row.id, c.id);
        EXPECT_EQ(row.ext, c.ext);
        EXPECT_EQ(row.readable, c.readable) << c.ext;
        EXPECT_EQ(row.writable, c.writable) << c.ext;
    }
    // Ids the table skips, 92 just past its end, and -1 all give the empty row with id
    // kFormatIdNone.
    for (int gap : {4, 12, 19, 27, 31, 38, 45, 49, 54, 92, -1}) {
        const CiFormatInfo row = Catalog().FindById(gap);
        EXPECT_EQ(row.id, kFormatIdNone) << gap;
        EXPECT_TRUE(row.ext.empty());
        EXPECT_TRUE(row.name.empty());
        EXPECT_EQ(row.readable + row.writable, 0);
    }
}

TEST(FormatCatalog, AcceptsReadableExtensionsIgnoringCase) {
    const auto set = Catalog().BuildReadableExtensionSet();
    struct Case {
        const char* path;
        bool accepted;
    };
    // Only the extension of the final component counts, whatever its case: photo.brf is refused
    // because brf cannot be read, /p.d/photo is refused because its dot belongs to the folder, and
    // png24 is an entry of its own.
    const Case cases[] = {{"/p/photo.JPG", true},  {"/p/photo.jpeg", true}, {"/p/photo.brf", false},
                          {"/p/photo.avif", false}, {"/p/photo.nef", false}, {"/p/noext", false},
                          {"/p.d/photo", false},    {"/p/a.png24", true},    {"/p/a.Tiff", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportedImage(set, c.path), c.accepted) << c.path;
}

// Each readable extension appears as *.ext; in sorted byte order, and the list ends with a
// semicolon, unlike the image-to-PDF patterns below.
TEST(FormatCatalog, AllPatternKeepsByteOrderAndTrailingSemicolon) {
    const std::string pattern = BuildAllImagesPattern(Catalog().BuildReadableExtensionSet());
    EXPECT_EQ(pattern,
              "*.aai;*.art;*.arw;*.avs;*.bmp;*.bpg;*.cals;*.cin;*.cr2;*.crw;*.cur;*.dcx;*.dds;*.dib;*.dng;*.dpx;"
              "*.emf;*.exr;*.fax;*.fits;*.flif;*.gif;*.hdr;*.heic;*.hrz;*.ico;*.j2c;*.j2k;*.jng;*.jp2;*.jpeg;*.jpg;"
              "*.mat;*.miff;*.mng;*.mpc;*.mrw;*.mtv;*.orf;*.otb;*.pam;*.pbm;*.pcd;*.pcds;*.pcx;*.pef;*.pes;*.pfa;"
              "*.pfb;*.pgm;*.pict;*.pix;*.png;*.png24;*.png32;*.png48;*.png64;*.png8;*.pnm;*.ppm;*.psb;*.psd;"
              "*.ptif;*.pwp;*.rla;*.sct;*.sgi;*.sun;*.svg;*.tga;*.tif;*.tiff;*.tim;*.vicar;*.viff;*.wbmp;*.webp;"
              "*.wmf;*.wpg;*.xbm;*.xcf;*.xpm;");
    const auto filters = ImageAddFilesFilters(Catalog().BuildReadableExtensionSet());
    // Three filters: all supported types first, then the JPEG family and the PNG family.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "All Support");
    EXPECT_EQ(filters[1].pattern, "*.jpg;*.jpeg");
    EXPECT_EQ(filters[2].pattern, "*.png;*.png8;*.png24;*.png32;*.png48;*.png64");
}

TEST(FormatCatalog, OutputChoicesAndExtensions) {
    // Radio index 7 has no choice of its own and gives jpg.
    EXPECT_EQ(OutputFormatNameForRadio(0), "keepfmt");
    EXPECT_EQ(OutputFormatNameForRadio(1), "jpg");
    EXPECT_EQ(OutputFormatNameForRadio(2), "png");
    EXPECT_EQ(OutputFormatNameForRadio(3), "bmp");
    EXPECT_EQ(OutputFormatNameForRadio(7), "jpg");
    // Every PNG variant writes a file with the plain .png extension.
    for (const char* name : {"PNG", "PNG8", "PNG24", "PNG32", "PNG48", "PNG64"})
        EXPECT_EQ(OutputExtensionFor(name), "png") << name;
    EXPECT_EQ(OutputExtensionFor("JPG"), "jpg");
    EXPECT_EQ(OutputExtensionFor("TIFF"), "tiff");
    EXPECT_EQ(KeepFormatFor("BMP").id, kFormatIdBmp);
    EXPECT_EQ(KeepFormatFor("png").id, kFormatIdPng);
    // Keep-format ignores case and keeps only BMP and PNG; any other input, gif or jpeg, falls
    // back to JPG.
    EXPECT_EQ(KeepFormatFor("gif").id, kFormatIdJpg);
    EXPECT_EQ(KeepFormatFor("jpeg").name, "JPG");
}

TEST(FormatCatalog, ImageToPdfFiltersJoinInputTypesWithoutTrailingSemicolon) {
    // The filters live in one list, returned by reference, and the address check at the end shows
    // the same list comes back each time.
    const auto& filters = ImageToPdfFilters();
    ASSERT_EQ(filters.size(), 6u);
    EXPECT_EQ(filters[0].pattern, "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff");
    EXPECT_EQ(filters[0].name, "All Supported Formats File (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff)");
    EXPECT_EQ(filters[5].name, "TIFF Files(*.tif,*.tiff)");
    EXPECT_EQ(&filters, &ImageToPdfFilters());
}

TEST(FormatCatalog, PdfTestLooksAtTheLastComponentOnly) {
    // True only for a final component ending in .pdf in any case; a longer extension, a bare name
    // or a .pdf folder all fail.
    EXPECT_TRUE(IsPdfPath("/docs/report.Pdf"));
    EXPECT_FALSE(IsPdfPath("/docs/report.pdfx"));
    EXPECT_FALSE(IsPdfPath("/docs/pdf"));
    EXPECT_FALSE(IsPdfPath("/docs.pdf/readme"));
}

TEST(FormatCatalog, NamesModesAndStrengths) {
    // at() fails the test by throwing if the catalogue lacks mode 3 or strength 1.
    EXPECT_EQ(Catalog().ModeNames().at(3), "指定大小(报考专用)");
    EXPECT_EQ(Catalog().StrengthNames().at(1), "极限压缩");
}

} // namespace
} // namespace pictavo
