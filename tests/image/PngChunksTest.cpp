// PNG text chunks that inflate to more than any picture's text are refused before ImageMagick
// reads them; ordinary text, compressed or not, changes nothing.
#include "image/ImgConvert.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace pictavo {
namespace {

// Builds a PNG chunk in this order: big-endian data length, then type, then data, then a CRC-32
// computed over type plus data.
std::string Chunk(const std::string& type, const std::string& data)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

// Runs of zeros compress at level 9 to a tiny fraction of their size, so a small file can inflate
// to many MiB.
std::string Deflated(std::size_t zeros)
{
    const std::string plain(zeros, '\0');
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), 9);
    out.resize(size);
    return out;
}

std::string ZText(std::size_t zeros)
{
    // The zTXt body is the keyword "Comment", its NUL terminator, compression method 0, then the
    // deflated text.
    return Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(zeros));
}

std::string IText(std::size_t size, bool compressed)
{
    // The iTXt header is the keyword, its NUL, the compression flag and method, then an empty
    // language tag and an empty translated keyword, each ended by a NUL.
    const std::string head = std::string("XML:com.adobe.xmp\0", 18) + (compressed ? std::string("\1\0", 2) : std::string("\0\0", 2)) +
                             std::string("\0\0", 2);
    return Chunk("iTXt", head + (compressed ? Deflated(size) : std::string(size, 'x')));
}

class PngChunksTest : public test::TempDirTest {};

TEST_F(PngChunksTest, TextThatInflatesPastTheLimitIsRefused)
{
    test::DrawPhoto(tmp.path() / "plain.png", 40, 30);
    const std::string png = test::readFile(tmp.path() / "plain.png");
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::string chunks;
        bool loads;
    };
    // A single compressed chunk of 8 MiB loads but three of 6 MiB fail, so the limit is expected
    // to apply to the text inflated across all chunks together, not to each chunk alone.
    const Case cases[] = {
        {"a short zTXt", ZText(1024), true},
        {"a plain iTXt of 2 MiB", IText(2 * kMiB, false), true},
        {"a compressed iTXt of 8 MiB", IText(8 * kMiB, true), true},
        {"a zTXt of 20 MiB", ZText(20 * kMiB), false},
        {"a compressed iTXt of 20 MiB", IText(20 * kMiB, true), false},
        {"three zTXt of 6 MiB", ZText(6 * kMiB) + ZText(6 * kMiB) + ZText(6 * kMiB), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = tmp.path() / "text.png";
        // 33 bytes is the 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data
        // and 4 CRC), so the text chunks come right after the header chunk.
        writeFile("text.png", png.substr(0, 33) + c.chunks + png.substr(33));  // after the header chunk
        ImgConvertPtr engine(CrceateImgConvert());
        EXPECT_EQ(engine->Load(path.string()), c.loads) << engine->GetLastError();
        if (!c.loads) {
            EXPECT_EQ(engine->GetLastErrorCode(), ImgError::Damaged);
            // The message has to name the chunk kind; "TXt" matches both zTXt and iTXt.
            EXPECT_NE(engine->GetLastError().find("TXt"), std::string::npos) << engine->GetLastError();
        }
    }
}

} // namespace
} // namespace pictavo
