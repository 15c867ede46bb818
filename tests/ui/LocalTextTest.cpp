// The texts outside the window: the English table built into every program, and stored texts
// taken apart at their composition marks.
#include "ui/LocalText.h"

#include <QTranslator>

#include <gtest/gtest.h>

using namespace pictavo;

namespace {

QString English(const std::string& source)
{
    return QString::fromStdString(EnglishText(source));
}

std::string StoredInEnglish(const std::string& text)
{
    return TranslateStored(text, English).toStdString();
}

TEST(LocalText, TheTableIsBuiltIntoTheProgram)
{
    ASSERT_NE(EnglishTable(), nullptr);
    EXPECT_EQ(EnglishText("压缩PDF体积"), "Compress PDF");
    EXPECT_EQ(EnglishText("no such source"), "no such source");
    EXPECT_TRUE(IsChineseLocale(QStringLiteral("zh_TW")));
    EXPECT_FALSE(IsChineseLocale(QStringLiteral("en_US")));
}

TEST(LocalText, StoredTextsAreTranslatedPieceByPiece)
{
    const struct {
        const char* stored;
        const char* english;
    } cases[] = {
        {"PDF解析异常", "The PDF cannot be read"},
        // A lead with a detail; a path's own "：" stays.
        {"保存图片失败：文件已存在：/a/b：c.png", "Failed to save the picture: The file already exists: /a/b：c.png"},
        // A cause with what it concerns, nested under a lead.
        {"保存图片失败：编码器写出的数据无法读回（PNG）",
         "Failed to save the picture: The encoder wrote data that cannot be read back (PNG)"},
        {"无法打开图片文件：/x/a.png（No such file or directory）",
         "Cannot open the picture file: /x/a.png (No such file or directory)"},
        {"图片已损坏或不完整：PNG 文本块解压后超过 16 MiB（zTXt）",
         "The picture is damaged or incomplete: A PNG text chunk unpacks to more than 16 MiB (zTXt)"},
        {"不支持该图片格式：HEIC（MPC 的像素存放在另一个文件中，不予读取）",
         "This picture format is not supported: HEIC (MPC keeps its pixels in another file and is not read)"},
        // Nothing the table knows: as stored.
        {"libfoo: 坏了", "libfoo: 坏了"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StoredInEnglish(c.stored), c.english);
        // Chinese keeps every text as the engine stored it.
        EXPECT_EQ(TranslateStored(c.stored, [](const std::string& s) { return QString::fromStdString(s); }).toStdString(),
                  c.stored);
    }
}

} // namespace
