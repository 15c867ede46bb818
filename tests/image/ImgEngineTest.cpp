// The imaging engine against the real ImageMagick.
#include "image/ImgConvert.h"
#include "image/MagickAdapter.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <Magick++.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::Inspect;
using test::PixelAt;

// Stops the work at the first report whose tag starts with `tag`.
class StopAt : public IMonitorProgress {
public:
    // An empty tag never matches, so StopAt("") only records the tags it sees.
    explicit StopAt(std::string tag) : tag_(std::move(tag)) {}
    bool Progress(const char* tag, std::int64_t, std::int64_t) override {
        // Five characters are enough to tell the stage prefixes "Load/", "Save/", "Resiz" and
        // "Dithe" apart.
        seen_.insert(std::string(tag).substr(0, 5));
        if (!tag_.empty() && std::string(tag).rfind(tag_, 0) == 0)
            stop_ = true;
        // Once stopped, every later report also returns false and IsCancelled stays true, so the
        // engine sees the stop whichever of the two it checks.
        return !stop_;
    }
    bool IsCancelled() const override { return stop_; }
    const std::set<std::string>& seen() const { return seen_; }

private:
    std::string tag_;
    bool stop_ = false;
    std::set<std::string> seen_;
};

class ImgEngine : public test::TempDirTest {
protected:
    // One engine per fixture; the loops below make a `fresh` engine per case so that a loaded
    // picture, format or last error cannot carry over between cases.
    ImgConvertPtr engine{CrceateImgConvert()};

    std::string Path(const std::string& name) const { return (tmp.path() / name).string(); }

    // Load, format, compression and save in one go; false at the first failing step.
    bool Convert(const std::string& source, const std::string& target, const std::string& format,
                 std::int64_t targetBytes = 0) {
        // && stops at the first false, so GetLastError afterwards belongs to the step that failed;
        // quality is always 35 here.
        return engine->Load(source) && engine->SetFormat(format) &&
               engine->SetCompression(35, format, targetBytes) && engine->Save(target);
    }
};

TEST_F(ImgEngine, ConvertsAPictureAndDescribesIt) {
    test::DrawPhoto(Path("a.png"), 120, 80);
    ASSERT_TRUE(engine->Load(Path("a.png"))) << engine->GetLastError();
    const ImgInfo* info = engine->GetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width, 120u);
    EXPECT_EQ(info->height, 80u);
    EXPECT_EQ(info->format, "PNG");
    // fileSize is the source file's size on disk in bytes.
    EXPECT_EQ(info->fileSize, fs::file_size(Path("a.png")));
    ASSERT_TRUE(engine->SetFormat("JPG"));
    // 50x20 does not keep the 120:80 aspect, and the output checks show both sides are applied
    // exactly as given.
    ASSERT_TRUE(engine->Resize(50, 20));
    ASSERT_TRUE(engine->SetCompression(35, "JPG", 0));
    ASSERT_TRUE(engine->Save(Path("out.jpg"))) << engine->GetLastError();
    const auto seen = Inspect(Path("out.jpg"));
    EXPECT_EQ(seen.format, "JPEG");
    EXPECT_EQ(seen.width, 50u);
    EXPECT_EQ(seen.height, 20u);
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"a.png", "out.jpg"}));  // no temporary left
}

TEST_F(ImgEngine, ReadsSizeWithoutDecoding) {
    test::DrawPhoto(Path("a.gif"), 30, 20);
    ImgInfo info;
    // ReadInfo fills the caller's struct without loading, so GetInfo stays null; every call in
    // these tests passes 0, 0 for the last two arguments.
    ASSERT_TRUE(engine->ReadInfo(&info, Path("a.gif"), 0, 0));
    EXPECT_FALSE(info.failed);
    EXPECT_EQ(info.width, 30u);
    EXPECT_EQ(info.height, 20u);
    EXPECT_EQ(info.format, "GIF");
    EXPECT_EQ(engine->GetInfo(), nullptr);  // nothing loaded
    // For a missing file ReadInfo returns false, marks the struct failed and records NotFound.
    EXPECT_FALSE(engine->ReadInfo(&info, Path("missing.png"), 0, 0));
    EXPECT_TRUE(info.failed);
    EXPECT_EQ(engine->GetLastErrorCode(), ImgError::NotFound);
}

// Transparent pixels store black here; formats without transparency must show white.
TEST_F(ImgEngine, FlattensTransparencyOntoWhiteOnlyWhereTheFormatLacksIt) {
    test::DrawWithAlpha(Path("alpha.png"), 40, 40);
    struct Case {
        const char* format;
        const char* file;
        bool keepsTransparency;
    };
    // PNG24 stores no alpha channel, so it must be flattened like JPG and BMP; plain PNG, WEBP and
    // GIF keep transparency.
    const Case cases[] = {{"JPG", "o.jpg", false}, {"BMP", "o.bmp", false}, {"PNG24", "o24.png", false},
                          {"PNG", "o.png", true},  {"WEBP", "o.webp", true}, {"GIF", "o.gif", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ImgConvertPtr fresh(CrceateImgConvert());
        ASSERT_TRUE(fresh->Load(Path("alpha.png")) && fresh->SetFormat(c.format) &&
                    fresh->SetCompression(90, c.format, 0) && fresh->Save(Path(c.file)))
            << fresh->GetLastError();
        // Channels are compared as fractions of full scale; (1,1) lies in the transparent corner
        // and (20,20) in the opaque red middle.
        const test::Rgb corner = PixelAt(Path(c.file), 1, 1);
        const test::Rgb middle = PixelAt(Path(c.file), 20, 20);
        if (c.keepsTransparency) {
            EXPECT_LT(corner.a, 0.1);
        } else {
            EXPECT_GT(corner.a, 0.99);
            // A sum above 2.85 needs the three channels to average above 0.95.
            EXPECT_GT(corner.r + corner.g + corner.b, 2.85);  // white, not the stored black
        }
        // The opaque middle must stay red whatever happens to the background.
        EXPECT_GT(middle.r, 0.85);
        EXPECT_LT(middle.g, 0.2);
    }
}

TEST_F(ImgEngine, TurnsPicturesUprightAndResetsTheOrientation) {
    test::DrawSideways(Path("side.jpg"));
    // Orientation 6 means the stored pixels are turned a quarter; ReadInfo already reports the
    // upright 40x60 before any conversion.
    ASSERT_EQ(Inspect(Path("side.jpg")).orientation, 6);
    ImgInfo info;
    ASSERT_TRUE(engine->ReadInfo(&info, Path("side.jpg"), 0, 0));
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.height, 60u);
    struct Case {
        const char* format;
        const char* file;
        unsigned width;
        unsigned height;
    };
    const Case cases[] = {{"PNG", "up.png", 40, 60}, {"JPG", "up.jpg", 40, 60}, {"BMP", "small.bmp", 20, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImgConvertPtr fresh(CrceateImgConvert());
        ASSERT_TRUE(fresh->Load(Path("side.jpg")));
        // Metadata is dropped here, yet the picture must still come out upright, so turning does
        // not depend on keeping metadata.
        fresh->SetOption(false);
        // Only the BMP case resizes, to half the upright size, showing that Resize applies to the
        // turned picture and not to the stored one.
        if (c.width != 40) {
            ASSERT_TRUE(fresh->Resize(c.width, c.height));
        }
        ASSERT_TRUE(fresh->SetFormat(c.format) && fresh->SetCompression(95, c.format, 0) && fresh->Save(Path(c.file)));
        const auto seen = Inspect(Path(c.file));
        EXPECT_EQ(seen.width, c.width);
        EXPECT_EQ(seen.height, c.height);
        // 0 is accepted because a file without metadata may carry no orientation tag at all.
        EXPECT_TRUE(seen.orientation == 0 || seen.orientation == 1) << seen.orientation;
        // Sampled at one sixth and five sixths of the height, e.g. (20,10) and (20,50) for 40x60:
        // red on top and blue below only when turned the right way.
        const test::Rgb top = PixelAt(Path(c.file), c.width / 2, c.height / 6);
        const test::Rgb bottom = PixelAt(Path(c.file), c.width / 2, c.height * 5 / 6);
        EXPECT_GT(top.r, 0.8);
        EXPECT_GT(bottom.b, 0.8);
    }
}

// Plain JPEGs saved as JPEGs at their size are re-encoded without ImageMagick's pixel cache:
// the same picture, the quality asked for, the colour profile always and the other metadata
// only when it stays.
TEST_F(ImgEngine, ReencodesPlainJpegsDirectlyWithTheirPixelsAndProfile) {
    Magick::Image photo;
    test::DrawPhoto(Path("p.png"), 240, 160);
    test::Open(photo, Path("p.png"));
    // Paints the left half (columns 0..119 of 240) red, so the sample at (60,80) can check that
    // the pixels survive re-encoding.
    photo.fillColor(Magick::Color("red"));
    photo.draw(Magick::DrawableRectangle(0, 0, 119, 159));
    // A small EXIF block, attached only so the test can tell whether metadata is kept.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01,
                                  3,   0,   1,   0,   0, 0, 1,   0,   0,  0, 0, 0, 0, 0};
    photo.profile("exif", Magick::Blob(exif, sizeof exif));
    const std::string icc = test::RgbColourProfile();
    photo.iccColorProfile(Magick::Blob(icc.data(), icc.size()));
    // The source is written at 92, different from both targets, so the qualities read back show
    // that the requested one is applied rather than copied from the source.
    photo.quality(92);
    test::Write(photo, Path("a.jpg"));
    struct Case {
        const char* out;
        int quality;
        bool keepMetadata;
    };
    const Case cases[] = {{"q20.jpg", 20, false}, {"q80.jpg", 80, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ImgConvertPtr fresh(CrceateImgConvert());
        ASSERT_TRUE(fresh->Load(Path("a.jpg"))) << fresh->GetLastError();
        // GetInfo names the coder "JPEG" even though formats are requested as "JPG".
        EXPECT_EQ(fresh->GetInfo()->format, "JPEG");
        fresh->SetOption(c.keepMetadata);
        ASSERT_TRUE(fresh->SetFormat("JPG") && fresh->SetCompression(c.quality, "JPG", 0) &&
                    fresh->Save(Path(c.out)))
            << fresh->GetLastError();
        Magick::Image seen;
        test::Open(seen, Path(c.out));
        EXPECT_EQ(seen.columns(), 240u);
        // ImageMagick estimates a JPEG's quality from its quantisation tables, hence the
        // tolerance.
        EXPECT_NEAR(static_cast<int>(seen.quality()), c.quality, 2);
        EXPECT_EQ(seen.profile("exif").length() > 0, c.keepMetadata);
        const Magick::Blob kept = seen.iccColorProfile();
        // Compares the exact ICC bytes in both cases, including q20 where the EXIF block is
        // dropped.
        EXPECT_EQ(kept.length() > 0 ? std::string(static_cast<const char*>(kept.data()), kept.length()) : "", icc);
        EXPECT_GT(PixelAt(Path(c.out), 60, 80).r, 0.8);
    }
    // The quality-20 file must be under two thirds of the quality-80 one.
    EXPECT_LT(fs::file_size(Path("q20.jpg")) * 3 / 2, fs::file_size(Path("q80.jpg")));
}

// A JPEG that shrinks may be decoded at a reduced size first; the result is the size asked for.
TEST_F(ImgEngine, ShrinksJpegsToExactlyTheSizeAsked) {
    // 400x300 with the left half (columns 0..199) red and the right half blue.
    Magick::Image photo(Magick::Geometry(400, 300), Magick::Color("blue"));
    photo.fillColor(Magick::Color("red"));
    photo.draw(Magick::DrawableRectangle(0, 0, 199, 299));
    test::Write(photo, Path("a.jpg"));
    // An exact quarter, odd sizes, a one-pixel shrink and a wider-but-flatter size; each must come
    // out at exactly the size asked.
    const std::pair<unsigned, unsigned> sizes[] = {{100, 75}, {101, 51}, {49, 37}, {399, 300}, {800, 10}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ImgConvertPtr fresh(CrceateImgConvert());
        ASSERT_TRUE(fresh->Load(Path("a.jpg")) && fresh->Resize(width, height) && fresh->SetFormat("PNG") &&
                    fresh->SetCompression(35, "PNG", 0) && fresh->Save(Path("small.png")))
            << fresh->GetLastError();
        EXPECT_EQ(Inspect(Path("small.png")).width, width);
        EXPECT_EQ(Inspect(Path("small.png")).height, height);
        // Samples at one eighth and seven eighths of the width (12 and 87 for width 100), inside
        // the red and blue halves.
        EXPECT_GT(PixelAt(Path("small.png"), width / 8, height / 2).r, 0.8);
        EXPECT_GT(PixelAt(Path("small.png"), width * 7 / 8, height / 2).b, 0.8);
        // Removed so that each case's Save writes a new file.
        fs::remove(Path("small.png"));
    }
}

TEST_F(ImgEngine, KeepsTheOrientationTagConsistentWhenMetadataStays) {
    test::DrawSideways(Path("side.jpg"));
    // Convert does not call SetOption; the picture is turned upright and the orientation tag is
    // rewritten to 1 instead of being left at 6.
    ASSERT_TRUE(Convert(Path("side.jpg"), Path("kept.jpg"), "JPG")) << engine->GetLastError();
    const auto seen = Inspect(Path("kept.jpg"));
    EXPECT_EQ(seen.width, 40u);
    EXPECT_EQ(seen.height, 60u);
    EXPECT_EQ(seen.orientation, 1);
}

TEST_F(ImgEngine, RefusesDamagedAndMissingPictures) {
    test::DrawPhoto(Path("full.jpg"), 200, 150);
    test::Truncate(Path("full.jpg"), Path("cut.jpg"), 60);
    test::DrawPhoto(Path("full.png"), 200, 150);
    test::Truncate(Path("full.png"), Path("cut.png"), 60);
    writeFile("text.png", "this is not a picture");
    struct Case {
        const char* file;
        ImgError code;
    };
    // Truncated files and a text file named .png all read as Damaged; only a path that does not
    // exist is NotFound.
    const Case cases[] = {{"cut.jpg", ImgError::Damaged},
                          {"cut.png", ImgError::Damaged},
                          {"text.png", ImgError::Damaged},
                          {"missing.jpg", ImgError::NotFound}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImgConvertPtr fresh(CrceateImgConvert());
        EXPECT_FALSE(fresh->Load(Path(c.file)));
        EXPECT_EQ(fresh->GetLastErrorCode(), c.code);
        EXPECT_FALSE(fresh->GetLastError().empty());
        // A failed load keeps no picture.
        EXPECT_EQ(fresh->GetInfo(), nullptr);
    }
}

TEST_F(ImgEngine, RefusesFormatsThisSystemCannotWriteWithoutCallingTheirCoders) {
    test::DrawPhoto(Path("a.png"), 20, 20);
    ASSERT_TRUE(engine->Load(Path("a.png")));
    // Includes the empty name; for each, SetFormat reports Unsupported and SetCompression refuses
    // too, and the folder listing afterwards shows that no output was created.
    for (const char* format : {"MAT", "FLIF", "SVG", "EMF", "BRAILLEX", ""}) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(engine->SetFormat(format));
        EXPECT_EQ(engine->GetLastErrorCode(), ImgError::Unsupported);
        EXPECT_FALSE(engine->SetCompression(35, format, 0));
    }
    // The text checked is from the last failing name, the empty one.
    EXPECT_NE(engine->GetLastError().find("不支持该图片格式"), std::string::npos);
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"a.png"}));
}

TEST_F(ImgEngine, ReadsMatFilesButNeverCallsTheBrokenMatWriter) {
    // MAT is readable and converts to PNG, while SetFormat still refuses it as an output.
    test::WriteMatFile(Path("m.mat"));
    ImgInfo info;
    ASSERT_TRUE(engine->ReadInfo(&info, Path("m.mat"), 0, 0)) << engine->GetLastError();
    // A product above zero shows that both sides were read.
    EXPECT_GT(info.width * info.height, 0u);
    ASSERT_TRUE(Convert(Path("m.mat"), Path("m.png"), "PNG")) << engine->GetLastError();
    EXPECT_EQ(Inspect(Path("m.png")).format, "PNG");
    EXPECT_FALSE(engine->SetFormat("MAT"));
}

// Also a plain TIFF named as a camera RAW file: LibRaw finds no raw data in it, and its TIFF
// content does not make it a TIFF picture.
TEST_F(ImgEngine, RefusesReadersThatAreMissingHere) {
    test::DrawPhoto(Path("a.tif"), 20, 20);
    fs::copy_file(Path("a.tif"), Path("camera.dng"));
    fs::copy_file(Path("a.tif"), Path("camera.cr2"));
    // x.bpg and x.flif carry a short leading marker followed by 64 filler bytes and x.emf is
    // filler only; like the two raw names, all must be Unsupported, not Damaged.
    writeFile("x.bpg", std::string("BPG\xfb", 4) + std::string(64, '\1'));
    writeFile("x.flif", "FLIF" + std::string(64, '\1'));
    writeFile("x.emf", std::string(64, '\1'));
    for (const char* file : {"camera.dng", "camera.cr2", "x.bpg", "x.flif", "x.emf"}) {
        SCOPED_TRACE(file);
        ImgConvertPtr fresh(CrceateImgConvert());
        EXPECT_FALSE(fresh->Load(Path(file)));
        EXPECT_EQ(fresh->GetLastErrorCode(), ImgError::Unsupported) << fresh->GetLastError();
    }
}

TEST_F(ImgEngine, CancelThroughTheMonitorStopsAndLeavesNothing) {
    test::DrawPhoto(Path("a.png"), 300, 200);
    {
        // Stops at the first load report: Load returns false, records Cancelled and keeps no
        // half-decoded picture.
        StopAt stop("Load/");
        ImgConvertPtr fresh(CrceateImgConvert());
        fresh->SetMonitor(0, &stop);
        EXPECT_FALSE(fresh->Load(Path("a.png")));
        EXPECT_EQ(fresh->GetLastErrorCode(), ImgError::Cancelled);
        EXPECT_EQ(fresh->GetInfo(), nullptr);  // no half-decoded picture is kept
    }
    for (const char* format : {"JPG", "PNG", "BMP"}) {
        SCOPED_TRACE(format);
        // Stops during saving for three encoders; out.x is never created, which the listing after
        // the loop confirms.
        StopAt stop("Save/");
        ImgConvertPtr fresh(CrceateImgConvert());
        fresh->SetMonitor(1, &stop);
        ASSERT_TRUE(fresh->Load(Path("a.png")) && fresh->SetFormat(format) && fresh->SetCompression(35, format, 0));
        EXPECT_FALSE(fresh->Save(Path("out.x")));
        EXPECT_EQ(fresh->GetLastErrorCode(), ImgError::Cancelled);
    }
    EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"a.png"}));
}

TEST_F(ImgEngine, ReportsProgressWithImageMagicksTags) {
    test::DrawPhoto(Path("a.png"), 200, 100);
    // An empty tag only records the stages; nothing is stopped.
    StopAt watch("");
    engine->SetMonitor(0, &watch);
    // GIF output is reduced to a palette, which reports "Dither"; the resize reports "Resize".
    ASSERT_TRUE(engine->Load(Path("a.png")) && engine->SetFormat("GIF") && engine->Resize(100, 50) &&
                engine->SetCompression(35, "GIF", 0) && engine->Save(Path("a.gif")));
    EXPECT_TRUE(watch.seen().count("Load/"));
    EXPECT_TRUE(watch.seen().count("Resiz"));
    EXPECT_TRUE(watch.seen().count("Dithe"));
    // The same engine and loaded picture are saved a second time, as JPEG, after a completed save.
    ASSERT_TRUE(engine->SetFormat("JPG") && engine->SetCompression(35, "JPG", 0) && engine->Save(Path("a.jpg")));
    EXPECT_TRUE(watch.seen().count("Save/"));
}

// The target must be met for every format the module offers, or refused as unreachable.
TEST_F(ImgEngine, MeetsTargetSizesByQualityOrPixelSize) {
    test::DrawPhoto(Path("photo.png"), 480, 320);
    // A 480x320 photo as 24-bit pixels alone is 480 * 320 * 3 = 460800 bytes, so uncompressed
    // formats such as BMP and PPM can only reach 15000 bytes by shrinking the picture; each format
    // must land between 3750 and 15000 bytes.
    const std::int64_t target = 15000;
    for (const char* format : {"JPG", "PNG", "BMP", "WEBP", "GIF", "TIFF", "JP2", "PNG8", "TGA", "PPM"}) {
        SCOPED_TRACE(format);
        ImgConvertPtr fresh(CrceateImgConvert());
        const std::string out = Path(std::string("t.") + format);
        ASSERT_TRUE(fresh->Load(Path("photo.png")) && fresh->SetFormat(format) &&
                    fresh->SetCompression(35, format, target) && fresh->Save(out))
            << fresh->GetLastError();
        const auto size = static_cast<std::int64_t>(fs::file_size(out));
        EXPECT_LE(size, target);
        EXPECT_GT(size, target / 4);  // approached, not overshot by shrinking too far
        // The result must still be a picture that Inspect recognises.
        EXPECT_FALSE(Inspect(out).format.empty());
    }
}

TEST_F(ImgEngine, SaysWhenATargetSizeCannotBeReached) {
    test::DrawPhoto(Path("photo.png"), 200, 100);
    struct Case {
        const char* format;
        std::int64_t target;
    };
    // Photo CD always stores 768x512; no JPEG file is 100 bytes.
    const Case cases[] = {{"PCD", 20000}, {"JPG", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ImgConvertPtr fresh(CrceateImgConvert());
        ASSERT_TRUE(fresh->Load(Path("photo.png")) && fresh->SetFormat(c.format));
        // Reachability is checked in SetCompression, before anything is saved, and fails with
        // TargetUnreachable.
        EXPECT_FALSE(fresh->SetCompression(35, c.format, c.target));
        EXPECT_EQ(fresh->GetLastErrorCode(), ImgError::TargetUnreachable);
        EXPECT_NE(fresh->GetLastError().find("无法压缩到指定大小"), std::string::npos) << fresh->GetLastError();
    }
}

// The program's own limits hold, not the system's policy (Debian's stops at 16000 pixels a side).
TEST_F(ImgEngine, WidePanoramasFitTheProgramsOwnLimits) {
    magick::Initialize({}, {}, 1);
    // Only 4 rows keep the 20000-pixel-wide picture at 80000 pixels in memory.
    Magick::Image wide(Magick::Geometry(20000, 4), Magick::Color("green"));
    test::Write(wide, Path("wide.png"));
    ASSERT_TRUE(Convert(Path("wide.png"), Path("wide.jpg"), "JPG")) << engine->GetLastError();
    EXPECT_EQ(Inspect(Path("wide.jpg")).width, 20000u);
}

TEST_F(ImgEngine, KeepsImageMagicksTemporaryFilesInThisRunsFolder) {
    const std::string folder = magick::TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    // The folder's own name must begin with "run-".
    EXPECT_EQ(fs::path(folder).filename().string().rfind("run-", 0), 0u);
    char name[4096] = {};
    // AcquireUniqueFileResource creates ImageMagick's temporary files; the one made here must sit
    // directly in that folder, and is then released so nothing is left there.
    const int fd = MagickCore::AcquireUniqueFileResource(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(folder));
    MagickCore::RelinquishUniqueFileResource(name);
    // The SVG reader works on a private copy there and leaves nothing behind.
    const auto before = FilesIn(folder);
    writeFile("a.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                       "<rect width='20' height='10' fill='red'/></svg>");
    ASSERT_TRUE(Convert(Path("a.svg"), Path("a.png"), "PNG")) << engine->GetLastError();
    EXPECT_EQ(FilesIn(folder), before);
}

} // namespace
} // namespace pictavo
