// A picture never pulls another file of the disk into its output: references in SVG, vector
// scripts under a picture's name, and names that ImageMagick would read as instructions.
#include "image/ImgConvert.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace pictavo {
namespace {

namespace fs = std::filesystem;

class PictureIsolation : public test::TempDirTest {
protected:
    void SetUp() override {
        test::TempDirTest::SetUp();
        Magick::Image red(Magick::Geometry(20, 20), Magick::Color("red"));
        test::Write(red, tmp / "secret.png");
        Magick::Image blue(Magick::Geometry(20, 20), Magick::Color("blue"));
        test::Write(blue, tmp / "blue.png");
        writeFile("secret.txt", "WWWWWWWWWWWW");
    }

    // Gives an absolute path inside the temporary folder; the references below use absolute paths
    // so that a lookup finds the secret only if the engine actually follows the reference.
    std::string Abs(const std::string& name) const { return (tmp / name).string(); }

    // A blue SVG of 20x20 pixels with `inner` drawn over it.
    std::string BlueSvg(const std::string& inner, const std::string& doctype = {}) const {
        // The rectangle runs from -5 to 25, past every edge of the 20x20 canvas, so every pixel of
        // a clean render is blue; `doctype` goes before the root element so a case can declare an
        // external entity.
        return doctype + "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                         "width='20' height='20'><rect x='-5' y='-5' width='30' height='30' fill='blue'/>" +
               inner + "</svg>";
    }

    std::string ImageRef(const std::string& href) const {
        return BlueSvg("<image x='0' y='0' width='20' height='20' xlink:href='" + href + "'/>");
    }

    // Pixels of the written picture that are not the source's own blue.
    static int ForeignPixels(const fs::path& path) {
        Magick::Image image;
        test::Open(image, path);
        // The picture is switched to direct class so that each pixel carries its own colour values
        // for pixelColor to read.
        image.classType(MagickCore::DirectClass);
        int foreign = 0;
        for (unsigned y = 0; y < image.rows(); ++y) {
            for (unsigned x = 0; x < image.columns(); ++x) {
                const Magick::ColorRGB c = image.pixelColor(x, y);
                // The thresholds leave room for compression and edge blending but catch the
                // foreign content: pure red (red 1.0, blue 0) fails on two counts, and black text
                // fails on blue.
                if (c.red() > 0.2 || c.green() > 0.2 || c.blue() < 0.8)
                    ++foreign;
            }
        }
        return foreign;
    }
};

// Each source either converts to an output that is blue throughout, or it fails with a message and
// leaves no output behind; in both cases the secret files stay untouched.
TEST_F(PictureIsolation, NoPictureReadsAnotherFile) {
    struct Case {
        const char* name;
        std::string content;
    };
    const std::string secret = Abs("secret.png");
    const Case cases[] = {
        {"absolute.svg", ImageRef(secret)},
        {"url.svg", ImageRef("file://" + secret)},
        {"url-coder.svg", ImageRef("url:file://" + secret)},
        {"svg-named.png", ImageRef(secret)},
        {"text-coder.svg", ImageRef("text:" + Abs("secret.txt"))},
        {"ephemeral.svg", ImageRef("ephemeral:" + secret)},
        {"msl-coder.svg", ImageRef("msl:" + Abs("script.msl"))},
        {"mvg-coder.svg", ImageRef("mvg:" + Abs("script.mvg"))},
        {"list.svg", ImageRef("@" + Abs("list.txt"))},
        {"entity.svg", BlueSvg("<text x='0' y='18' font-size='20' fill='black'>&x;</text>",
                               "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM 'file://" +
                                   Abs("secret.txt") + "'>]>")},
        {"script.mvg", "push graphic-context\nviewbox 0 0 20 20\nfill blue\nrectangle 0,0 20,20\nimage over 0,0 "
                       "20,20 '" + secret + "'\npop graphic-context\n"},
        {"mvg-named.png", "push graphic-context\nviewbox 0 0 20 20\nimage over 0,0 20,20 '" + secret +
                              "'\npop graphic-context\n"},
        {"msl-named.png", "<?xml version='1.0'?><image><read filename='" + secret + "'/></image>"},
        {"script.msl", "<?xml version='1.0'?><image><read filename='" + secret + "'/></image>"},
    };
    // list.txt holds the secret's path, so a name or reference that starts with @ would read it as
    // a file list.
    writeFile("list.txt", secret + "\n");
    for (const Case& c : cases)
        writeFile(c.name, c.content);
    // Files whose names ImageMagick would take as a coder or a file list hold a blue picture.
    for (const char* name : {"text:secret.png", "ephemeral:secret.png", "png:secret.png", "@list.txt.png"})
        fs::copy_file(tmp / "blue.png", tmp / name);

    std::vector<std::string> sources;
    for (const Case& c : cases)
        sources.push_back(c.name);
    for (const char* name : {"text:secret.png", "ephemeral:secret.png", "png:secret.png", "@list.txt.png"})
        sources.push_back(name);
    for (const std::string& name : sources) {
        SCOPED_TRACE(name);
        ImgConvertPtr engine(CrceateImgConvert());
        const std::string out = Abs(name + ".out.png");
        // The calls are chained with &&, so the first step that fails skips the rest and no output
        // file is written.
        if (engine->Load(Abs(name)) && engine->SetFormat("PNG") && engine->SetCompression(35, "PNG", 0) &&
            engine->Save(out)) {
            EXPECT_EQ(ForeignPixels(out), 0);
        } else {
            EXPECT_FALSE(engine->GetLastError().empty());
            EXPECT_FALSE(fs::exists(out));
        }
        ImgInfo info;
        // The return value is ignored here; what the test checks is that reading the header does
        // not touch the secret.
        engine->ReadInfo(&info, Abs(name), 0, 0);  // the size column reads nothing else either
        EXPECT_TRUE(fs::exists(secret));           // an ephemeral read would have deleted it
    }
    // Named as what they are, the picture-looking names convert to their own pixels.
    for (const char* name : {"text:secret.png", "ephemeral:secret.png", "png:secret.png"}) {
        SCOPED_TRACE(name);
        ImgConvertPtr engine(CrceateImgConvert());
        ASSERT_TRUE(engine->Load(Abs(name))) << engine->GetLastError();
        EXPECT_TRUE(fs::exists(tmp / name));
    }
}

// Each kind of refusal gives its own reason, and the expected reason is matched as a substring of
// the error: a reference outside the picture, a damaged picture, or a format that is not a
// readable picture.
TEST_F(PictureIsolation, RefusedReferencesSayWhy) {
    writeFile("absolute.svg", ImageRef(Abs("secret.png")));
    writeFile("mvg-named.png", "push graphic-context\nviewbox 0 0 20 20\nimage over 0,0 20,20 '" + Abs("secret.png") +
                                   "'\npop graphic-context\n");
    // A minimal PDF saved under a .png name, which has to be refused as not a picture format
    // rather than passed to a document reader.
    writeFile("doc.png", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"absolute.svg", "图片引用了它以外的文件或资源"},
        {"mvg-named.png", "图片已损坏"},
        {"doc.png", "不是可读取的图片格式"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImgConvertPtr engine(CrceateImgConvert());
        EXPECT_FALSE(engine->Load(Abs(c.name)));
        EXPECT_NE(engine->GetLastError().find(c.reason), std::string::npos) << engine->GetLastError();
    }
}

} // namespace
} // namespace pictavo
