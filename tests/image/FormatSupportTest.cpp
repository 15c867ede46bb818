// What Debian's ImageMagick really reads and writes among the catalogue's formats, and that
// the rest fail with a reason instead of taking the program down.
#include "image/FormatCatalog.h"
#include "image/ImgConvert.h"
#include "image/MagickAdapter.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

// Formats this system cannot read (camera RAW formats are read through LibRaw). MPC keeps its
// pixels in a second file, and a picture may read nothing but itself.
const std::set<std::string> kNoReader = {"bpg", "emf", "flif", "mpc"};
// MPC is a header plus a separate pixel file: not something one output file can be.
const std::set<std::string> kNoWriter = {"mat", "flif", "mpc"};

TEST(FormatSupport, MatchesWhatThisSystemsImageMagickCanDo) {
    for (const CiFormatInfo& row : CiFormatCatalog::Instance().GetFormats()) {
        SCOPED_TRACE(row.ext);
        const magick::FormatSupport support = magick::SupportOf(row.name);
        if (row.readable == 1) {
            const bool expected = kNoReader.count(row.ext) == 0;
            EXPECT_EQ(support.canRead, expected);
            EXPECT_EQ(support.readProblem.empty(), expected);
        }
        if (row.writable == 1) {
            const bool expected = kNoWriter.count(row.ext) == 0;
            EXPECT_EQ(support.canWrite, expected);
            EXPECT_EQ(support.writeProblem.empty(), expected);
        }
    }
}

class FormatFiles : public test::TempDirTest {
protected:
    std::string Path(const std::string& name) const { return (tmp / name).string(); }
};

TEST_F(FormatFiles, EveryWritableFormatIsWrittenAndReadsBack) {
    test::DrawPhoto(Path("source.png"), 48, 32);
    for (const CiFormatInfo& row : CiFormatCatalog::Instance().GetWritableFormats()) {
        SCOPED_TRACE(row.ext);
        ImgConvertPtr engine(CrceateImgConvert());
        ASSERT_TRUE(engine->Load(Path("source.png")));
        if (kNoWriter.count(row.ext) != 0) {
            EXPECT_FALSE(engine->SetFormat(row.name));
            EXPECT_EQ(engine->GetLastErrorCode(), ImgError::Unsupported);
            continue;
        }
        const std::string out = Path("out." + row.ext);
        ASSERT_TRUE(engine->SetFormat(row.name) && engine->SetCompression(75, row.name, 0) && engine->Save(out))
            << engine->GetLastError();
        EXPECT_GT(fs::file_size(out), 0u);
        if (row.readable == 1) {
            const test::Seen seen = test::Inspect(out);
            EXPECT_FALSE(seen.format.empty());
            EXPECT_GT(seen.width, 0u);
        }
    }
}

TEST_F(FormatFiles, ReadOnlyFormatsThatCanBeMadeHereAreRead) {
    test::DrawPhoto(Path("p.png"), 32, 24);
    Magick::Image picture;
    test::Open(picture, Path("p.png"));
    for (const char* ext : {"avs", "cals", "cur", "ico"}) {
        Magick::Image copy = picture;
        test::Write(copy, Path(std::string("r.") + ext));
    }
    test::ConvertInChild(Path("p.png"), Path("r.heic"));
    writeFile("r.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='24'>"
                       "<circle cx='16' cy='12' r='10' fill='green'/></svg>");
    test::WriteMatFile(Path("r.mat"));
    test::WriteTimFile(Path("r.tim"));
    std::vector<std::string> files = {"r.avs", "r.cals", "r.cur", "r.ico", "r.heic", "r.svg", "r.mat", "r.tim"};
    const fs::path font = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    if (fs::exists(font)) {
        fs::copy_file(font, Path("r.pfb"));
        files.push_back("r.pfb");
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ImgConvertPtr engine(CrceateImgConvert());
        ImgInfo info;
        EXPECT_TRUE(engine->ReadInfo(&info, Path(file), 0, 0)) << engine->GetLastError();
        ASSERT_TRUE(engine->Load(Path(file))) << engine->GetLastError();
        EXPECT_GT(engine->GetInfo()->width, 0u);
        // The size read without decoding is the decoded one.
        EXPECT_EQ(info.width, engine->GetInfo()->width);
        EXPECT_EQ(info.height, engine->GetInfo()->height);
        ASSERT_TRUE(engine->SetFormat("PNG") && engine->SetCompression(35, "PNG", 0) && engine->Save(Path(file + ".png")));
    }
}

// ImageMagick 6 reads GIMP's XCF up to version 3; later ones fail as such, not as pictures
// too large, and a damaged one is damaged.
TEST_F(FormatFiles, XcfFilesReadOrSayWhyNot) {
    const std::string newer =
        ImgStatus::Fail(ImgError::Unsupported, "本机的 ImageMagick 6 只能读取 GIMP 2.8 及更早版本保存的 XCF").text;
    const std::string old = test::XcfPicture(3);
    struct Case {
        const char* name;
        std::string bytes;
        ImgError code;  // None: it reads
    };
    const Case cases[] = {
        {"v0.xcf", test::XcfPicture(0), ImgError::None},
        {"v3.xcf", old, ImgError::None},
        {"v4.xcf", test::XcfPicture(4), ImgError::Unsupported},
        {"v11.xcf", test::XcfPicture(11), ImgError::Unsupported},
        {"cut.xcf", old.substr(0, old.size() - 5), ImgError::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        ImgConvertPtr engine(CrceateImgConvert());
        const bool loaded = engine->Load(Path(c.name));
        EXPECT_EQ(engine->GetLastErrorCode(), c.code) << engine->GetLastError();
        if (c.code == ImgError::None) {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(engine->GetInfo()->width, 4u);
        } else if (c.code == ImgError::Unsupported) {
            EXPECT_EQ(engine->GetLastError(), newer);
        } else {
            EXPECT_NE(engine->GetLastError().find(Path(c.name)), std::string::npos) << engine->GetLastError();
        }
    }
}

// Garbage under each readable extension reaches that format's reader (or none) and fails
// with a reason that names the user's file, never the private copy some readers are given;
// nothing crashes.
TEST_F(FormatFiles, GarbageUnderEveryReadableExtensionFailsCleanly) {
    std::string garbage;
    for (int i = 0; i < 700; ++i)
        garbage.push_back(static_cast<char>((i * 37 + 11) % 251));
    for (const CiFormatInfo& row : CiFormatCatalog::Instance().GetReadableFormats()) {
        SCOPED_TRACE(row.ext);
        writeFile("g." + row.ext, garbage);
        ImgConvertPtr engine(CrceateImgConvert());
        ImgInfo info;
        if (engine->ReadInfo(&info, Path("g." + row.ext), 0, 0))
            continue;  // some raw formats take any bytes as pixels
        EXPECT_TRUE(info.failed);
        EXPECT_FALSE(engine->GetLastError().empty());
        const std::string copy = magick::TemporaryFolder() + "/source-";
        EXPECT_EQ(engine->GetLastError().find(copy), std::string::npos) << engine->GetLastError();
        EXPECT_FALSE(engine->Load(Path("g." + row.ext)));
        EXPECT_EQ(engine->GetLastError().find(copy), std::string::npos) << engine->GetLastError();
    }
}

} // namespace
} // namespace pictavo
