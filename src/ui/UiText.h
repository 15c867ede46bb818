#pragma once
// User-visible texts: the program's Chinese texts are the translation sources, all in the
// context "text". Layout texts are translated when the layout is loaded.
#include "ui/LocalText.h"

#include <QString>

#include <string>
#include <string_view>

class QWidget;
class QCoreApplication;

namespace pictavo {

inline constexpr const char* kTextContext = "text";
// The product's display name: window titles and the start-up tips.
inline constexpr const char* kDisplayName = "Korvane";
// The product's icon: the caption's logo, and the windows' icon for the desktop.
inline constexpr const char* kProductIcon = ":/icons/logo.png";
// Start-up without a usable runtime folder (the folders tried follow on the next line).
inline constexpr const char* kTextNoRuntimeFolder = "无法使用程序的运行目录，程序无法启动。请检查以下目录的所有者和权限：";

// The translation of `source` (UTF-8).
QString Tr(const char* source);
QString Tr(const std::string& source);
// A text the engine stored (an error text, a reason) in the window's language: the whole text
// from the table, else a "lead：detail" text with each part from the table where it has one.
QString TrStored(const std::string& text);
QString FromUtf8(std::string_view text);
std::string ToUtf8(const QString& text);

// Translates the window title, texts, titles, tooltips and combo items of `root` and every
// widget below it, once per widget (the source text is remembered), and gives every widget
// without an accessible name one: its visible text, else its tooltip, else its title.
void TranslateTree(QWidget* root);
// The accessible-name rule alone, for widgets whose texts were set in code.
void NameForAccessibility(QWidget* root);

// Installs the English table unless the system locale is Chinese (or PICTAVO_LANG says
// otherwise: "zh" keeps the sources, "en" forces English). True when a table was installed.
bool InstallTranslator(QCoreApplication& app);

} // namespace pictavo
