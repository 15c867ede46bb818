// Files that are large, lying or hostile are parsed in a worker under a memory budget and a
// no-progress bound: each converts or fails there, never taking the program's own memory, and
// real files that guards of old refused convert.
#include "WorkerSupport.h"
#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "RenderFixtures.h"
#include "TestPictures.h"
#include "framework/WorkerClient.h"
#include "image/ImgTasks.h"
#include "pdf2image/CPDF2ImageConverter.h"
#include "pdfcompress/PopplerPageCount.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Peak memory of this process: parsing here instead of in a worker shows as gigabytes.
long PeakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Chunk(const std::string& type, const std::string& data)
{
    std::string out;
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((size >> shift) & 0xFF);
    out += type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

// `bytes` zero bytes, deflated.
std::string DeflatedZeros(std::size_t bytes)
{
    z_stream z{};
    deflateInit(&z, 1);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t left = bytes;;) {
        const std::size_t now = std::min(left, zeros.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(now);
        left -= now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END || flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

// An MNG whose embedded PNG carries a compressed text chunk of `textBytes`.
void WriteTextBombMng(const fs::path& path, std::size_t textBytes)
{
    const fs::path plain = path.string() + ".plain.mng";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 16x16 xc:red " + plain.string()).c_str()), 0);
    std::string mng = ReadAll(plain);
    const std::size_t ihdr = mng.find("IHDR");
    ASSERT_NE(ihdr, std::string::npos);
    const std::size_t after = ihdr + 4 + 13 + 4;  // type, data, CRC
    mng.insert(after, Chunk("zTXt", std::string("Comment\0\0", 9) + DeflatedZeros(textBytes)));
    WriteAll(path, mng);
}

// A small PDF followed by `bytes` of holes: nothing is stored, every byte reads as zero.
void WriteSparsePdf(const fs::path& path, std::uint64_t bytes)
{
    test::writePdf(path, test::makePdf(1));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
}

class WorkerBoundsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fs::create_directories(tmp / "out");
    }
    void TearDown() override
    {
        ::unsetenv("PICTAVO_WORKER_MEMORY_MB");
        ::unsetenv("PICTAVO_WORKER_STALL_MS");
        StopThreadWorker();
        TempDirTest::TearDown();
    }

    std::size_t ConvertPdf(const fs::path& pdf, std::string* error = nullptr)
    {
        CPDF2ImageConverter converter;
        converter.SetErrorCallback([error](int, const std::string& message, const std::string&) {
            if (error)
                *error = message;
        });
        CPDF2ImageConvertParam params;
        params.sourcePath = pdf.string();
        params.outputDir = (tmp / "out").string();
        params.dpi = 72;
        return converter.ConvertFile(params).size();
    }

    bool ConvertPicture(const fs::path& picture)
    {
        CiConvertArgs args;
        args.formatName = "PNG";
        CImgConvertTask task(nullptr, args, nullptr);
        task.SetNextFreeName(true);
        CImgTaskResult result;
        result.sourcePath = picture.string();
        result.targetPath = (tmp / "out" / (picture.stem().string() + ".png")).string();
        task.Run(result);
        return result.status == kConvertSucceeded;
    }
};

// A 600-dpi A4 scan stored as JPEG 2000, and pages under a page tree that shares one large
// picture none of them draws: guards that counted bytes a pixel refused both.
TEST_F(WorkerBoundsTest, RealScansAndSharedResourcesConvert)
{
    const fs::path jp2 = tmp / "scan.jp2";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 4960x7016 xc:white -fill black -draw 'rectangle 100,100 4000,300' "
                           "-colorspace gray -depth 8 -define jp2:rate=0.001 " + jp2.string()).c_str()), 0);
    const struct {
        const char* name;
        std::string pdf;
        std::size_t pages;
    } cases[] = {
        {"600-dpi JPEG 2000 scan", test::SharedResourcePdf(1, "JPXDecode", ReadAll(jp2), 4960, 7016, true), 1},
        {"shared resources with a picture no page draws",
         test::SharedResourcePdf(3, "JPXDecode", "not decoded", 30000, 30000, false), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writePdf(tmp / "in.pdf", c.pdf);
        std::string error;
        EXPECT_EQ(ConvertPdf(tmp / "in.pdf", &error), c.pages);
        EXPECT_EQ(error, "");
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out");
    }
}

// Bombs and giants under a 1 GiB budget: each ends (converted or failed), leaves nothing when
// it fails, and this process never holds what the worker was asked to hold.
TEST_F(WorkerBoundsTest, BombsEndWithinTheBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the address sanitizer workers run without a memory limit";
#endif
    test::SetWorkerEnv("PICTAVO_WORKER_MEMORY_MB", "1024");
    test::SetWorkerEnv("PICTAVO_WORKER_STALL_MS", "5000");
    WriteTextBombMng(tmp / "bomb.mng", std::size_t{1} << 30);
    WriteAll(tmp / "giant.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='30000' height='30000'>"
                                "<rect width='30000' height='30000' fill='red'/></svg>");
    test::writePdf(tmp / "claimed.pdf", test::PicturePdf("DCTDecode", test::ClaimedJpeg(true, 30000, 30000), 30000, 30000));
    WriteSparsePdf(tmp / "sparse.pdf", std::uint64_t{3} << 30);
    const struct {
        const char* name;
        std::function<bool()> convert;
    } cases[] = {
        {"MNG with a 1 GiB text chunk", [&] { return ConvertPicture(tmp / "bomb.mng"); }},
        {"SVG of 30000 x 30000", [&] { return ConvertPicture(tmp / "giant.svg"); }},
        {"progressive JPEG claiming 30000 x 30000", [&] { return ConvertPdf(tmp / "claimed.pdf") > 0; }},
        {"3 GB sparse PDF", [&] { return ConvertPdf(tmp / "sparse.pdf") > 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.convert()) {
            EXPECT_TRUE(test::listFiles(tmp / "out").empty());
        }
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out");
    }
    EXPECT_LT(PeakMiB(), 400);
    test::writePdf(tmp / "plain.pdf", test::makePdf(2));
    EXPECT_EQ(ConvertPdf(tmp / "plain.pdf"), 2u);  // the batch goes on
}

// A 20 GB sparse PDF has no cross-reference table where poppler looks, so poppler reads all of
// it; listing gives up when the worker stops reporting, instead of holding the list for minutes.
TEST_F(WorkerBoundsTest, ListingAHugeFileEndsAtTheNoProgressBound)
{
    test::SetWorkerEnv("PICTAVO_WORKER_STALL_MS", "2000");
    WriteSparsePdf(tmp / "huge.pdf", std::uint64_t{20} << 30);
    EXPECT_EQ(PopplerPageCount((tmp / "huge.pdf").string()), std::nullopt);
    test::writePdf(tmp / "plain.pdf", test::makePdf(3));
    EXPECT_EQ(PopplerPageCount((tmp / "plain.pdf").string()), 3);
}

// With ImageMagick's own policy off, an SVG that draws another file of the user's still cannot
// reach it: the worker's file-system sandbox alone refuses the read.
TEST_F(WorkerBoundsTest, TheSandboxAloneKeepsAPictureFromOtherFiles)
{
    if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1) <= 0)
        GTEST_SKIP() << "this kernel has no Landlock";
    SetWorkerArguments({"--without-picture-policy"});
    StopThreadWorker();
    const fs::path secret = tmp / "secret" / "private.png";
    fs::create_directories(secret.parent_path());
    ASSERT_EQ(std::system(("/usr/bin/convert -size 50x50 xc:lime " + secret.string()).c_str()), 0);
    ::chmod(secret.c_str(), 0600);
    WriteAll(tmp / "pull.svg", "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='100' height='100'><rect width='100' height='100' fill='white'/>"
                               "<image x='0' y='0' width='50' height='50' xlink:href='" + secret.string() + "'/></svg>");
    const bool converted = ConvertPicture(tmp / "pull.svg");
    SetWorkerArguments({});
    StopThreadWorker();
    if (converted) {
        const test::Rgb pixel = test::PixelAt(tmp / "out" / "pull.png", 10, 10);
        EXPECT_FALSE(pixel.r < 0.1 && pixel.g > 0.9 && pixel.b < 0.1) << "the private picture was drawn";
    }
}

} // namespace
} // namespace pictavo
