// Picture sizes read from headers, against pictures drawn by Qt and ImageMagick.
#include "Image2PdfTestSupport.h"

#include "common/TestDirs.h"
#include "image2pdf/PictureHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pictavo::test {
namespace {

// Fixture whose scratch folder `tmp` comes from TempDirTest; every helper below writes under
// tmp/pictures and returns the path as a string, so each call can fill a Case field directly.
class PictureHeaderTest : public TempDirTest {
protected:
    // The file takes the usual extension of its kind, so only the cases built on purpose carry a
    // name that does not match their content.
    std::string Drawn(const std::string& name, PictureKind kind, int width, int height)
    {
        const fs::path path = tmp / "pictures" / (name + "." + FileExtension(kind));
        DrawPicture(path, kind, width, height);
        return path.string();
    }
    // The picture turned on its side by its orientation tag only (pixels as they were).
    std::string OnItsSide(const std::string& source, const std::string& name)
    {
        const std::string out = (tmp / "pictures" / name).string();
        int code = -1;
        // The expected sizes for these cases swap width and height. For example, a 33 x 11 TIFF
        // given this orientation must read back as 11 x 33, although its pixels are unchanged.
        const std::string text = RunTool({"/usr/bin/convert", source, "-orient", "right-top", out}, code);
        // A failed tool run leaves no file, and the case would then fail like "missing"; printing
        // the tool's output tells the two apart.
        EXPECT_EQ(code, 0) << text;
        return out;
    }
    // The same picture as BigTIFF, in either byte order.
    std::string Big(const std::string& source, const std::string& name, const char* endian = "lsb")
    {
        const std::string out = (tmp / "pictures" / name).string();
        int code = -1;
        // The "TIFF64:" prefix asks convert for BigTIFF output, and `endian` takes "lsb" or "msb"
        // to choose the byte order.
        const std::string text = RunTool(
            {"/usr/bin/convert", source, "-define", std::string("tiff:endian=") + endian, "TIFF64:" + out}, code);
        EXPECT_EQ(code, 0) << text;
        return out;
    }
    // A JPEG with an EXIF block that says "orientation 6" (right-top) before its frame.
    std::string JpegOnItsSide(const std::string& source)
    {
        // The length of 36 is passed explicitly because the literal holds NUL bytes, which would
        // end a plain const char* construction early.
        const std::string exif("\xff\xe1\0\x22"
                               "Exif\0\0MM\0\x2a\0\0\0\x08\0\x01"
                               "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0",
                               36);
        const std::string bytes = readFile(source);
        // The block is spliced in after the first two bytes, the JPEG start marker, so the reader
        // meets it before any other segment, including the frame header.
        return writeFile("pictures/side.jpg", bytes.substr(0, 2) + exif + bytes.substr(2)).string();
    }
};

TEST_F(PictureHeaderTest, ReadsUprightSizesOfTheModulesFormatsOnly)
{
    // A top-down BMP (negative height) of 3 x 2, 24 bits.
    std::string bmp = "BM";
    // Explicit lengths keep the embedded NUL bytes that a C-string constructor would stop at.
    bmp += std::string("\x46\0\0\0\0\0\0\0\x36\0\0\0", 12);
    bmp += std::string("\x28\0\0\0\x03\0\0\0\xfe\xff\xff\xff\x01\0\x18\0", 16);
    // The pixel data is all zeros; only the header fields decide the expected 3 x 2.
    bmp += std::string(24 + 24, '\0');
    const std::string jpeg = Drawn("photo", PictureKind::Jpeg, 64, 48);

    struct Case {
        const char* name;
        std::string path;
        PictureFormat format; // None: refused
        unsigned width, height;
    };
    // Each case pairs a file with the format and upright size expected. Refused files expect
    // format None and 0 x 0, so a refused read must also leave the header at those values, not
    // just return false.
    const Case cases[] = {
        {"jpeg", jpeg, PictureFormat::Jpeg, 64, 48},
        {"png", Drawn("png", PictureKind::Png, 30, 70), PictureFormat::Png, 30, 70},
        {"png with alpha", Drawn("alpha", PictureKind::PngAlpha, 5, 9), PictureFormat::Png, 5, 9},
        {"bmp", Drawn("bmp", PictureKind::Bmp, 41, 13), PictureFormat::Bmp, 41, 13},
        {"gif", Drawn("gif", PictureKind::Gif, 17, 23), PictureFormat::Gif, 17, 23},
        {"tiff", Drawn("tiff", PictureKind::Tiff, 33, 11), PictureFormat::Tiff, 33, 11},
        {"jpeg on its side", JpegOnItsSide(jpeg), PictureFormat::Jpeg, 48, 64},
        {"tiff on its side", OnItsSide(Drawn("t2", PictureKind::Tiff, 33, 11), "side.tif"), PictureFormat::Tiff, 11,
         33},
        {"bigtiff", Big(Drawn("t3", PictureKind::Tiff, 33, 11), "big.tif"), PictureFormat::Tiff, 33, 11},
        {"big-endian bigtiff on its side", Big(OnItsSide(Drawn("t4", PictureKind::Tiff, 33, 11), "side4.tif"),
                                               "bigside.tif", "msb"),
         PictureFormat::Tiff, 11, 33},
        {"top-down bmp", writeFile("pictures/topdown.bmp", bmp).string(), PictureFormat::Bmp, 3, 2},
        {"jpeg named .png", [&] {
             const fs::path named = tmp / "pictures" / "photo-named.png";
             // The file holds JPEG bytes under a .png name, so the reader must follow the content
             // and report Jpeg at 64 x 48.
             fs::copy_file(jpeg, named);
             return named.string();
         }(), PictureFormat::Jpeg, 64, 48},
        {"EPS named .png",
         writeFile("pictures/eps.png", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n").string(),
         PictureFormat::None, 0, 0},
        {"PPM named .jpg", writeFile("pictures/ppm.jpg", "P6\n2 2\n255\n" + std::string(12, 'x')).string(),
         PictureFormat::None, 0, 0},
        {"jpeg cut before its frame", writeFile("pictures/cut.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11))
                                          .string(),
         PictureFormat::None, 0, 0},
        {"png of zero width",
         writeFile("pictures/zero.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x05", 24)).string(),
         PictureFormat::None, 0, 0},
        {"empty", writeFile("pictures/empty.gif", "").string(), PictureFormat::None, 0, 0},
        {"missing", (tmp / "pictures" / "missing.tif").string(), PictureFormat::None, 0, 0},
        {"a pipe", [&] {
             // A FIFO at a picture's name must be refused, not opened and read as if it were a
             // file.
             const fs::path pipe = tmp / "pictures" / "pipe.png";
             ::mkfifo(pipe.c_str(), 0600);
             return pipe.string();
         }(), PictureFormat::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHeader header;
        // The return value must be true exactly for the cases that expect an accepted format.
        EXPECT_EQ(ReadPictureHeader(c.path, header), c.format != PictureFormat::None);
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
    }
}

} // namespace
} // namespace pictavo::test
