// Options of the image module: the settings file, the panel's value rules and the arguments
// handed to each conversion.
#include "image/FileArgCmps.h"
#include "image/ImageOptions.h"

#include "common/TestDirs.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

class ImageOptions : public test::TempDirTest {
protected:
    std::filesystem::path Ini() const { return dataDir() / "module-image" / "config_img.ini"; }

    // A settings file holding exactly `lines` under [IMGPARAM], loaded.
    void LoadFrom(CiFileArgCmps& settings, const std::string& lines) {
        // Each call writes the whole file as the header plus `lines`, so `lines` must carry its
        // own CRLF after every key, as the callers do.
        writeFile("data/module-image/config_img.ini", "[IMGPARAM]\r\n" + lines);
        // ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps
        // running, so a failed open would also surface as wrong values in the checks that follow.
        ASSERT_TRUE(settings.OpenFile(Ini()));
        settings.LoadImageOptions();
    }
};

TEST_F(ImageOptions, AMissingFileGivesTheDefaults) {
    CiFileArgCmps settings;
    // Nothing has been written to this fresh temporary folder, yet OpenFile still succeeds and
    // loading falls back to every default.
    ASSERT_TRUE(settings.OpenFile(CiFileArgCmps::DefaultPath()));
    EXPECT_EQ(CiFileArgCmps::DefaultPath(), Ini());
    settings.LoadImageOptions();
    const CiImageOptions& o = settings.Working();
    EXPECT_EQ(o.mode, kModeFast);
    EXPECT_EQ(o.fastQuality, 0);
    EXPECT_EQ(o.format.id, kFormatIdNone);
    EXPECT_EQ(o.formatName, "keepfmt");
    EXPECT_EQ(o.ratioQuality, 30);
    EXPECT_DOUBLE_EQ(o.ratioSize, 1.0);
    EXPECT_EQ(o.pixelWidth, 100);
    EXPECT_EQ(o.pixelHeight, 100);
    EXPECT_EQ(o.fileSize, 204800);
    EXPECT_EQ(o.outputType, 0);
    EXPECT_EQ(o.dir, DefaultImageOutputFolder() + "/");
    // MakeConvertArgs turns the stored outputType 0 into 1 and fast strength 0 into quality 35;
    // passing true also sets productSubfolder, as the last check of
    // ConversionArgumentsFollowTheMode shows.
    const CiConvertArgs args = MakeConvertArgs(o, true);
    EXPECT_EQ(args.outputType, 1);  // beside the sources
    EXPECT_EQ(args.quality, 35);
}

TEST_F(ImageOptions, LoadsStoredValuesAndMatchesFormatsAmongWritableRows) {
    struct Case {
        const char* format;
        int id;
        const char* name;
    };
    // Only lowercase names of writable rows are matched on load: "webp" and "png" find their rows,
    // while "xyz", uppercase "WEBP" and "svg" all fall back to id 92 with name keepfmt, the same
    // as writing keepfmt itself.
    const Case cases[] = {{"webp", 86, "WEBP"}, {"xyz", 92, "keepfmt"}, {"WEBP", 92, "keepfmt"},
                          {"svg", 92, "keepfmt"}, {"png", 62, "PNG"}, {"keepfmt", 92, "keepfmt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CiFileArgCmps settings;
        // ratio_size is stored as a whole percent and mode=1 is ratio mode, so 50 loads as 0.5 and
        // comes back out of MakeConvertArgs as scalePercent 50.
        LoadFrom(settings, std::string("format=") + c.format + "\r\nratio_size=50\r\nmode=1\r\n");
        EXPECT_EQ(settings.Saved().format.id, c.id);
        EXPECT_EQ(settings.Saved().formatName, c.name);
        EXPECT_DOUBLE_EQ(settings.Working().ratioSize, 0.5);
        const CiConvertArgs args = MakeConvertArgs(settings.Working(), false);
        EXPECT_EQ(args.scalePercent, 50);
        // The arguments carry the id matched at load time, including the fallback id for names
        // that were not found.
        EXPECT_EQ(args.formatId, c.id);
    }
}

TEST_F(ImageOptions, OutOfRangeValuesReadAsDefaultsAndLargeSizesKeepAllTheirBits) {
    CiFileArgCmps settings;
    // mode, both qualities, ratio and the pixel sides are all out of range, while filesize is just
    // under 4 GiB: 4095 * 1048576 = 4293918720, which exceeds the signed 32-bit maximum of
    // 2147483647.
    LoadFrom(settings, "mode=7\r\nfast_quality=-1\r\nratio_quality=0\r\nratio_size=250\r\npixel_width=60000\r\n"
                       "pixel_height=0\r\nfilesize=4293918720\r\noutputType=1\r\ndir=/data/out/\r\n");
    const CiImageOptions& o = settings.Working();
    // Out-of-range numbers read as the same defaults a missing key gives: mode 0, strength 0,
    // ratio quality 30, ratio 1.0 and 100 pixels a side.
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.fastQuality, 0);
    // The loader gives ratio_quality=0 the default 30, whereas the ratio box clamps typed "0" to 1
    // (see ValueBoxesClampWhatIsTyped).
    EXPECT_EQ(o.ratioQuality, 30);
    EXPECT_DOUBLE_EQ(o.ratioSize, 1.0);
    EXPECT_EQ(o.pixelWidth, 100);
    EXPECT_EQ(o.pixelHeight, 100);
    EXPECT_EQ(o.fileSize, 4293918720LL);  // 4095 MB
    // outputType and dir are in range and pass through unchanged.
    EXPECT_EQ(o.outputType, 1);
    EXPECT_EQ(o.dir, "/data/out/");
}

TEST_F(ImageOptions, SavesTheTenKeysAndReadsThemBack) {
    CiFileArgCmps settings;
    // SaveImageOptions needs a file opened by OpenFile first; without one it returns false.
    EXPECT_FALSE(settings.SaveImageOptions());  // no file yet: nothing written
    ASSERT_TRUE(settings.OpenFile(Ini()));
    settings.LoadImageOptions();
    // A setter returns 0 when the value changes (fast to size here) and 1 when it already holds
    // the value.
    EXPECT_EQ(settings.SetMode(kModeSize), 0);
    EXPECT_EQ(settings.SetMode(kModeSize), 1);
    EXPECT_EQ(settings.SetRatioSize(0.29), 0);
    // 0.29 and 0.2900001 both give 29 whole percent, so the second call counts as unchanged; the
    // final ratio check reads 29 back from the file.
    EXPECT_EQ(settings.SetRatioSize(0.2900001), 1);  // the same whole percent
    settings.SetFileSize(2097152);
    settings.SetPixelWidth(640);
    settings.SetDir("/data/pictures/");
    settings.SetOutputType(1);
    settings.SetOutputFormatName("png");
    EXPECT_EQ(settings.Saved().pixelWidth, 640);  // every change reaches the saved copy
    ASSERT_TRUE(settings.SaveImageOptions());
    // A second loader reads the file written by SaveImageOptions, so the checks below see only
    // what reached disk.
    CiFileArgCmps again;
    ASSERT_TRUE(again.OpenFile(Ini()));
    again.LoadImageOptions();
    const CiImageOptions& o = again.Working();
    EXPECT_EQ(o.mode, kModeSize);
    EXPECT_EQ(o.fileSize, 2097152);
    EXPECT_EQ(o.pixelWidth, 640);
    EXPECT_EQ(o.dir, "/data/pictures/");
    EXPECT_EQ(o.outputType, 1);
    EXPECT_EQ(o.format.id, kFormatIdPng);
    // Size mode leaves scalePercent at 100 even though ratioSize holds 0.29.
    EXPECT_EQ(MakeConvertArgs(o, false).scalePercent, 100);  // size mode does not scale
    // A copy switched to ratio mode shows that 0.29 survived the file as 29 percent.
    CiImageOptions ratio = o;
    ratio.mode = kModeRatio;
    EXPECT_EQ(MakeConvertArgs(ratio, false).scalePercent, 29);
}

// Unlike the settings loader, SetOutputFormat accepts any letter case ("JPG", "Bmp") and maps
// "jpeg" to the jpg row, filling the id, its copy, the extension and the writable flag from the
// catalogue.
TEST(ImageOptionsRules, OutputFormatNamesPickCatalogueRows) {
    struct Case {
        const char* name;
        int id;
        const char* ext;
        int writable;
    };
    const Case cases[] = {{"JPG", 32, "jpg", 1},     {"jpeg", 32, "jpg", 1}, {"png", 62, "png", 1},
                          {"Bmp", 6, "bmp", 1},      {"keepfmt", 92, "keepfmt", 1}};
    for (const Case& c : cases) {
        CiImageOptions options;
        SetOutputFormat(options, c.name);
        EXPECT_EQ(options.format.id, c.id) << c.name;
        EXPECT_EQ(options.formatExt, c.ext);
        EXPECT_EQ(options.formatIdCopy, c.id);
        EXPECT_EQ(options.format.writable, c.writable);
    }
    CiImageOptions options;
    SetOutputFormat(options, "png");
    // After "png", the unknown "tga" resets the id, its copy and both flags, but formatName and
    // format.ext keep the png values, so name and id can disagree afterwards.
    SetOutputFormat(options, "tga");  // unknown here: flags and id only
    EXPECT_EQ(options.format.id, 92);
    EXPECT_EQ(options.formatIdCopy, 92);
    EXPECT_EQ(options.format.readable + options.format.writable, 0);
    EXPECT_EQ(options.formatName, "PNG");
    EXPECT_EQ(options.format.ext, "png");
}

TEST(ImageOptionsRules, ConversionArgumentsFollowTheMode) {
    struct Case {
        const char* name;
        int mode;
        int strength;
        int quality;
        int scale;
        int width;
        int height;
        std::int64_t target;
        // Defaults to 30 so that only the ratio-strength cases have to set it.
        int ratioQuality = 30;
    };
    // Fast strength 0, 1 and 2 give quality 35, 21 and 49, and any other strength gives 35; ratio
    // mode passes ratioQuality clamped to 1..100 (0 gives 1, 250 gives 100) with scale 50 from
    // ratioSize 0.5; pixel mode passes 640x480, size mode passes 307200 as targetBytes, and mode 9
    // behaves like fast. A side of -1 is left unfixed.
    const Case cases[] = {{"fast normal", 0, 0, 35, 100, -1, -1, 0},    {"fast strongest", 0, 1, 21, 100, -1, -1, 0},
                          {"fast best", 0, 2, 49, 100, -1, -1, 0},      {"fast odd level", 0, 5, 35, 100, -1, -1, 0},
                          {"ratio", 1, 1, 30, 50, -1, -1, 0},           {"pixel", 2, 2, 35, 100, 640, 480, 0},
                          {"size", 3, 1, 35, 100, -1, -1, 307200},      {"odd mode", 9, 2, 49, 100, -1, -1, 0},
                          {"ratio strength", 1, 0, 80, 50, -1, -1, 0, 80},
                          {"ratio strength below", 1, 0, 1, 50, -1, -1, 0, 0},
                          {"ratio strength above", 1, 0, 100, 50, -1, -1, 0, 250},
                          {"fast ignores ratio strength", 0, 0, 35, 100, -1, -1, 0, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiImageOptions options;
        options.mode = c.mode;
        options.fastQuality = c.strength;
        options.ratioSize = 0.5;
        options.ratioQuality = c.ratioQuality;
        options.pixelWidth = 640;
        options.pixelHeight = 480;
        options.fileSize = 307200;
        options.dir = "/out/";
        // 3 is not one of the stored choices; it comes out as 2, as the stored 0 came out as 1 in
        // the first test.
        options.outputType = 3;
        const CiConvertArgs args = MakeConvertArgs(options, false);
        EXPECT_EQ(args.quality, c.quality);
        EXPECT_EQ(args.scalePercent, c.scale);
        EXPECT_EQ(args.width, c.width);
        EXPECT_EQ(args.height, c.height);
        EXPECT_EQ(args.targetBytes, c.target);
        EXPECT_EQ(args.outputType, 2);
        EXPECT_EQ(args.outputFolder, "/out/");
        EXPECT_EQ(args.productSubfolder, 0);
        EXPECT_EQ(args.formatName, "keepfmt");
        EXPECT_EQ(args.formatId, 92);
    }
    // With true productSubfolder becomes 1; every case above passes false and gets 0.
    EXPECT_EQ(MakeConvertArgs(CiImageOptions{}, true).productSubfolder, 1);
}

TEST(ImageOptionsRules, ValueBoxesClampWhatIsTyped) {
    // The ratio box clamps to 1..100; empty and negative text both give 1.
    const std::pair<const char*, int> ratios[] = {{"0", 1}, {"250", 100}, {"55", 55}, {"", 1}, {"-3", 1}};
    for (const auto& [text, value] : ratios)
        EXPECT_EQ(ClampRatioText(text), value) << text;
    // The pixel box clamps to 1..49999.
    const std::pair<const char*, int> pixels[] = {{"60000", 49999}, {"0", 1}, {"1920", 1920}};
    for (const auto& [text, value] : pixels)
        EXPECT_EQ(ClampPixelText(text), value) << text;
    std::string shown;
    // Unit 0 is KB and 1 is MB: "2048" KB is 2048 * 1024 = 2097152 bytes, "1.5" MB is 1.5 *
    // 1048576 = 1572864 and "0.5" KB is 512. "5000" MB is over the cap, so it gives 4095 MB and
    // `shown` receives "4095" for the box; `shown` stays empty when nothing was clamped.
    EXPECT_EQ(SizeTextToBytes("2048", 0, shown), 2097152);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(SizeTextToBytes("5000", 1, shown), 4095LL * 1048576);
    EXPECT_EQ(shown, "4095");
    EXPECT_EQ(SizeTextToBytes("1.5", 1, shown), 1572864);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(SizeTextToBytes("0.5", 0, shown), 512);
    // The up step is disabled once the value reaches the maximum it is given, and the down step
    // only at 0.
    EXPECT_FALSE(StepUpEnabled(100, kRatioMax));
    EXPECT_TRUE(StepUpEnabled(99, kRatioMax));
    EXPECT_FALSE(StepDownEnabled(0));
    EXPECT_TRUE(StepDownEnabled(1));
}

} // namespace
} // namespace pictavo
