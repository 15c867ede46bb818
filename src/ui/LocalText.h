#pragma once
// The program's texts outside the window (the command line, the file-manager helper): the
// Chinese sources, or their entries in the English table the window uses, chosen by the
// locale as the window chooses. Needs no application object.
#include <QString>

#include <functional>
#include <string>

class QTranslator;

namespace pictavo {

// True when the locale name (such as "zh_CN") keeps the Chinese sources.
bool IsChineseLocale(const QString& localeName);
// The locale the texts follow: PICTAVO_LANG when set ("zh" keeps the sources, "en" forces
// English), else the system's.
QString TextLocaleName();
// The English table built into the program, loaded once; null when it cannot be read.
const QTranslator* EnglishTable();

// `source` (UTF-8) in the user's language, UTF-8.
std::string LocalText(const std::string& source);
// `source` in English: its entry in the table, else the source.
std::string EnglishText(const std::string& source);

// A text the engine stored (an error, a reason) translated with `tr`: the whole text where
// `tr` knows it, else "lead：detail" and "text（detail）" with each part translated where
// it can be, joined by the translated forms of "%1：%2" and "%1（%2）". Paths, numbers and
// library messages inside stay as they are.
QString TranslateStored(const std::string& text, const std::function<QString(const std::string&)>& tr);
// The same in the user's language, UTF-8.
std::string LocalStored(const std::string& text);

} // namespace pictavo
