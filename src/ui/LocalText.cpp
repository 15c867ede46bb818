/*
 * Chooses between the Chinese source texts and the built-in English table without an application
 * object. The locale comes from PICTAVO_LANG or the system, and the table is loaded once from the
 * resource file. For a Chinese locale, LocalText and LocalStored return their input unchanged.
 * Otherwise they look up the table and fall back to the source, and LocalStored splits composed
 * engine texts through TranslateStored.
 */
#include "ui/LocalText.h"

#include <QLocale>
#include <QTranslator>

#include <memory>
#include <mutex>
#include <string_view>

namespace pictavo {
namespace {

constexpr const char* kContext = "text";
constexpr std::string_view kColon = "：";
constexpr std::string_view kOpen = "（";
constexpr std::string_view kClose = "）";

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FromTable(const QTranslator* table, const std::string& source)
{
    // QTranslator answers an unknown text with an empty string, and an empty entry is treated the
    // same way, so a non-empty source never comes back empty.
    const QString found = table ? table->translate(kContext, source.c_str()) : QString();
    return found.isEmpty() ? FromUtf8(source) : found;
}

bool UsesEnglish()
{
    // Cached on first use, so a later change of PICTAVO_LANG does not change the language.
    static const bool english = !IsChineseLocale(TextLocaleName());
    return english;
}

} // namespace

bool IsChineseLocale(const QString& localeName)
{
    return localeName.startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
}

QString TextLocaleName()
{
    const QString forced = qEnvironmentVariable("PICTAVO_LANG");
    return forced.isEmpty() ? QLocale::system().name() : forced;
}

const QTranslator* EnglishTable()
{
    static std::once_flag once;
    static std::unique_ptr<QTranslator> table;
    // A table that fails to load stays null, and every lookup then falls back to the source.
    std::call_once(once, [] {
        auto loaded = std::make_unique<QTranslator>();
        if (loaded->load(QStringLiteral(":/i18n/pictavo_en.qm")))
            table = std::move(loaded);
    });
    return table.get();
}

std::string LocalText(const std::string& source)
{
    return UsesEnglish() ? EnglishText(source) : source;
}

std::string EnglishText(const std::string& source)
{
    return ToUtf8(FromTable(EnglishTable(), source));
}

QString TranslateStored(const std::string& text, const std::function<QString(const std::string&)>& tr)
{
    const QString whole = tr(text);
    if (whole != FromUtf8(text))
        return whole;
    // "lead：detail", as the engine composes an error with its cause. A lead that is no text
    // of the table (a path holding "：") keeps its colon.
    const std::size_t colon = text.find(kColon);
    // Example: for "A：B（C）", unknown as a whole, the text splits at the first "：" into lead "A"
    // and rest "B（C）". The rest recurses into head "B" and inner "C", which are joined by
    // tr("%1（%2）"). A colon at the very start is not split.
    if (colon != std::string::npos && colon > 0) {
        const std::string leadSource = text.substr(0, colon);
        const QString lead = tr(leadSource);
        const QString rest = TranslateStored(text.substr(colon + kColon.size()), tr);
        if (lead == FromUtf8(leadSource))
            return lead + FromUtf8(kColon) + rest;
        return tr("%1：%2").arg(lead, rest);
    }
    // "text（detail）": a cause with what it concerns (a format, a path, a library's words).
    const std::size_t open = text.find(kOpen);
    const bool closed = text.size() >= kClose.size() && text.compare(text.size() - kClose.size(), kClose.size(), kClose) == 0;
    if (open != std::string::npos && open > 0 && closed) {
        const std::size_t innerAt = open + kOpen.size();
        const QString head = TranslateStored(text.substr(0, open), tr);
        // The inner part runs from just after "（" to just before the final "）"; the sizes of kOpen
        // and kClose count the signs' UTF-8 bytes.
        const QString inner = TranslateStored(text.substr(innerAt, text.size() - kClose.size() - innerAt), tr);
        return tr("%1（%2）").arg(head, inner);
    }
    return whole;
}

std::string LocalStored(const std::string& text)
{
    if (!UsesEnglish())
        return text;
    return ToUtf8(TranslateStored(text, [](const std::string& source) { return FromTable(EnglishTable(), source); }));
}

} // namespace pictavo
