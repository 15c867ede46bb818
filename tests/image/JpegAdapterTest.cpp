// The direct JPEG re-encoder: its memory budget and what it does with damaged data.
#include "image/JpegAdapter.h"

#include "TestPictures.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;
using namespace pictavo;
using namespace pictavo::test;

namespace {

class JpegAdapterTest : public TempDirTest {
protected:
    std::string Photo(unsigned width, unsigned height)
    {
        const fs::path path = tmp.path() / "photo.jpg";
        DrawPhoto(path, width, height);
        return readFile(path);
    }

    // The same data under a start-of-frame that claims another size.
    static std::string Claiming(std::string bytes, unsigned width, unsigned height)
    {
        const std::size_t sof = bytes.find("\xFF\xC0");
        EXPECT_NE(sof, std::string::npos);
        bytes[sof + 5] = static_cast<char>(height >> 8);
        bytes[sof + 6] = static_cast<char>(height & 0xFF);
        bytes[sof + 7] = static_cast<char>(width >> 8);
        bytes[sof + 8] = static_cast<char>(width & 0xFF);
        return bytes;
    }
};

TEST_F(JpegAdapterTest, APictureOverTheBudgetFailsInsteadOfTakingTheMemory)
{
    const std::string photo = Photo(1200, 900);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t budget;
        bool ok;
    };
    const Case cases[] = {
        {"within the budget", photo, jpeg::kRecompressMemory, true},
        {"over a small budget", photo, 256 * 1024, false},
        // 60000 x 60000 would hold 10 GB of coefficients for the optimised tables.
        {"a header claiming 60000 x 60000", Claiming(photo, 60000, 60000), jpeg::kRecompressMemory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const ImgStatus status = jpeg::Recompress(c.bytes, 80, false, nullptr, out, c.budget);
        EXPECT_EQ(status.ok(), c.ok) << status.text;
        EXPECT_EQ(out.empty(), !c.ok);
        if (!c.ok) {
            EXPECT_EQ(status.code, ImgError::Damaged);
        }
    }
}

// Data that ends long before the rows its header claims: the re-encoder stops at the damage
// rather than making up the missing rows.
TEST_F(JpegAdapterTest, DamagedDataStopsAtTheFirstDamagedRows)
{
    const std::string bytes = Claiming(Photo(64, 48), 4000, 4000);
    std::int64_t rows = 0;
    std::int64_t total = 0;
    const jpeg::ProgressFn progress = [&](const char*, std::int64_t done, std::int64_t all) {
        rows = std::max(rows, done);
        total = all;
        return true;
    };
    std::string out;
    const ImgStatus status = jpeg::Recompress(bytes, 80, false, progress, out);
    EXPECT_EQ(status.code, ImgError::Damaged);
    EXPECT_TRUE(out.empty());
    EXPECT_LT(rows, 200) << "of " << total;
}

} // namespace
