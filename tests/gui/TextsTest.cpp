// The English table covers every text, and every window reads in English with it: no Chinese
// text left, and every control named for screen readers.
#include "GuiTestUtil.h"

#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgFileComSet.h"
#include "ui/dialogs/SDlgMoDal.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgTipH.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "framework/BatchResults.h"
#include "framework/FileList.h"
#include "framework/Mission.h"
#include "image/ImgError.h"
#include "image2pdf/CImage2PDFMission.h"
#include "image2pdf/CImg2PdfScript.h"
#include "pdf2image/CPDF2ImageConverter.h"
#include "pdfcompress/CPDFCompress.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace pictavo;
using namespace pictavo::test;

namespace {

// Matches CJK symbols and punctuation, the CJK unified ideographs and the full-width forms, so
// full-width colons and brackets count as Chinese too.
const QRegularExpression kChinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));

// Every text a user or a screen reader meets in the window tree, with where it was found.
QStringList ChineseTexts(QWidget* root)
{
    QStringList found;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren does not return root itself, so root is added in front.
    all.prepend(root);
    for (QWidget* w : all) {
        // Every widget contributes its tooltip and accessible name; window titles are added only
        // for top-level windows.
        QStringList texts{w->toolTip(), w->accessibleName()};
        if (w->isWindow())
            texts << w->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << e->text() << e->placeholderText();
        for (const QString& t : texts)
            if (t.contains(kChinese))
                found << w->objectName() + ": " + t;
    }
    return found;
}

// Controls a screen reader cannot name.
QStringList Unnamed(QWidget* root)
{
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Only buttons and combo boxes count as controls. A name made only of whitespace counts as
        // no name.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w);
        if (control && w->accessibleName().trimmed().isEmpty())
            found << w->objectName();
    }
    return found;
}

} // namespace

class TextsTest : public QObject {
    Q_OBJECT

    PrivateFolders folders_;
    QTranslator english_;

    // Besides the text checks, the window itself must carry either a title or an accessible name.
    void CheckWindow(QWidget* window)
    {
        const QStringList chinese = ChineseTexts(window);
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QStringLiteral(" | "))));
        const QStringList unnamed = Unnamed(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(' ')));
        QVERIFY(!window->windowTitle().isEmpty() || !window->accessibleName().isEmpty());
    }

private slots:
    // Each translation is checked against the source element read just before it. An entry counts
    // as missing if it is marked unfinished, is empty, or still contains Chinese.
    void everyTextIsTranslated()
    {
        QFile ts(QStringLiteral(PICTAVO_SOURCE_DIR "/resources/translations/pictavo_en.ts"));
        QVERIFY(ts.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&ts);
        QString source;
        int count = 0;
        QStringList missing;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                const QString text = xml.readElementText();
                if (unfinished || text.isEmpty() || text.contains(kChinese))
                    missing << source;
                ++count;
            }
        }
        QVERIFY(!xml.hasError());
        // More than 100 translations must be read, so an empty or wrong file cannot pass with
        // nothing found missing.
        QVERIFY(count > 100);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    // QtTest runs this slot before every test function, whatever its place in the class. The
    // English table is therefore installed before everyTextIsTranslated too.
    void initTestCase()
    {
        // The compiled table comes from the program's resources, not from the .ts source read
        // above.
        QVERIFY(english_.load(QStringLiteral(":/i18n/pictavo_en.qm")));
        QCoreApplication::installTranslator(&english_);
        QVERIFY(!IsChineseLocale(QStringLiteral("en_US")));
        QVERIFY(IsChineseLocale(QStringLiteral("zh_TW")));
    }

    // What the engine stores when a file fails reads in English in the rows' tips and the
    // failed-files dialog: the fixed texts, and a lead with its cause after "：".
    void storedTextsInEnglish()
    {
        std::vector<std::string> texts{kConvertTextParseFailed, kConvertTextRenderFailed, kConvertTextLoadPageFailed,
                                       kConvertTextSaveFailed, kTextPrepareFailed, kTextTempFolderFailed,
                                       kTextListFileFailed, kTextListWriteFailed, kTextStartFailed, kTextReadFailed,
                                       kTextScriptFailed, kTextInputError, kTextGsFailed, kTextGsMissing,
                                       kTextOutputPathError, kTextImage2PDFOutputError, kTextUserStopped,
                                       kReasonUserCancelled, kReasonUnsupported, kReasonDuplicate, kReasonPdfParse,
                                       kReasonPdfPassword,
                                       kReasonImageParse};
        // Every value from NotFound through Internal is cast and tried, so each integer in that
        // range gets a lead text.
        for (int code = static_cast<int>(ImgError::NotFound); code <= static_cast<int>(ImgError::Internal); ++code)
            texts.push_back(ImgErrorLead(static_cast<ImgError>(code)));
        // Composed failures put a cause after the lead, and that cause must also come out free of
        // Chinese once translated.
        texts.push_back(ImgStatus::Fail(ImgError::Unsupported, "系统的 ImageMagick 安全策略禁止读取该格式").text);
        texts.push_back(ImgStatus::Fail(ImgError::Damaged, "bad marker 0xd9").text);
        // Causes with what they concern, as the imaging engine composes them.
        for (const char* detail : {"编码器写出的数据无法读回（PNG）", "文件内容不是可读取的图片格式（PDF）",
                                   "PNG 文本块解压后超过 16 MiB（zTXt）", "图片尺寸为 0（LibRaw）", "不是 RGB 图片（LibRaw）",
                                   "图片引用了它以外的文件或资源，不予读取（`x.svg'）", "无法创建输出目录：/tmp/out/",
                                   "文件已存在：/tmp/a.jpg", "最小可得的文件大小（字节）：5120"})
            texts.push_back(ImgStatus::Fail(ImgError::WriteFailed, detail).text);
        texts.push_back(ImgStatus::Fail(ImgError::Unsupported, "本机的 ImageMagick 6 只能读取 GIMP 2.8 及更早版本保存的 XCF").text);
        texts.push_back(std::string(kTextGsFailed) + "：Ghostscript: Error: /undefined in no");
        QStringList chinese;
        for (const std::string& text : texts)
            if (TrStored(text).contains(kChinese))
                chinese << FromUtf8(text);
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QStringLiteral(" | "))));
        // The lead is translated and the full-width colon becomes ": ". The cause after it is kept
        // unchanged, as the exact comparison shows.
        QCOMPARE(TrStored(ImgStatus::Fail(ImgError::Damaged, "bad marker").text),
                 Tr("图片已损坏或不完整") + QStringLiteral(": bad marker"));
    }

    void mainWindowInEnglish()
    {
        // The window is created with an empty hand-off socket path.
        SDlgMain* main = SDlgMain::Create({}, nullptr, {});
        QStringList seen;
        // The click also collects the dialog's texts into seen, so the module-failure message
        // itself is checked for English.
        ClickInNextDialog(QStringLiteral("btn_ok"), &seen); // the stand-in PDF-to-image panel refuses
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(seen.filter(kChinese), QStringList());
        QVERIFY(seen.contains(QStringLiteral("Failed to initialize the module")));
        // Showing the busy mask puts it into the widget tree that CheckWindow walks.
        main->Send(WM_BUSY_MASK_SHOW);
        CheckWindow(main);
        QCOMPARE(main->windowTitle(), QStringLiteral("Korvane"));
        SDlgMain::Destroy();
    }

    void dialogsInEnglish()
    {
        // Every argument passed here is already translated, so any Chinese left in the window
        // comes from the dialog itself.
        SDlgTipChina tip(Tr("提示"), Tr("是否关闭客户端?"), QString(), QString(), Tr("确定"), Tr("取消"));
        CheckWindow(&tip);
        SDlgTipH box(16, {Tr("导出成功")}, Tr("前往导出文件夹"), QString(), Tr("导出成功"));
        CheckWindow(&box);
        SDlgFileComSet settings(nullptr);
        CheckWindow(&settings);
        SDlgToastOwn toast;
        toast.Show(Tr("配置成功"));
        CheckWindow(&toast);
        QWidget owner;
        // The mask needs an owner widget to cover, so a bare widget is given to it.
        SDlgMoDal mask(&owner);
        CheckWindow(&mask);
    }
};

QTEST_MAIN(TextsTest)
#include "TextsTest.moc"
