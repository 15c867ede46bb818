/*
 * Translates the texts of created widgets through the application's installed translators and
 * names those widgets for accessibility. The first text seen on each widget is stored as a
 * property or as item data, so later passes translate from that source rather than from an earlier
 * translation. TranslateTree translates the root and every descendant before naming them, so
 * accessible names use the translated texts. InstallTranslator adds the English table only for a
 * non-Chinese locale.
 */
#include "ui/UiText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

#include <map>

namespace pictavo {
namespace {

QString TrQ(const QString& source)
{
    // An empty text is returned as it is, without a lookup.
    if (source.isEmpty())
        return source;
    const QByteArray utf8 = source.toUtf8();
    return QCoreApplication::translate(kTextContext, utf8.constData());
}

// The source text of a widget's property: stored on first translation.
QString Source(QWidget* w, const char* key, const QString& current)
{
    // A stored source wins over the current text, so a later pass shows the source's translation
    // even if the program changed the text in between.
    const QVariant stored = w->property(key);
    if (stored.isValid())
        return stored.toString();
    w->setProperty(key, current);
    return current;
}

void TranslateOne(QWidget* w)
{
    // A widget whose title is empty is skipped unless a source was already stored, so a title that
    // was translated once is kept up to date.
    if (!w->windowTitle().isEmpty() || w->property("srcTitle").isValid())
        w->setWindowTitle(TrQ(Source(w, "srcTitle", w->windowTitle())));
    if (!w->toolTip().isEmpty() || w->property("srcTip").isValid())
        w->setToolTip(TrQ(Source(w, "srcTip", w->toolTip())));
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Rich text that starts with a tag is left untranslated.
        if (label->textFormat() != Qt::RichText || !label->text().startsWith('<'))
            label->setText(TrQ(Source(w, "srcText", label->text())));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(TrQ(Source(w, "srcText", button->text())));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(TrQ(Source(w, "srcText", box->title())));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) {
            // Each item's source is kept in that item's data under the role UserRole + 100.
            QVariant src = combo->itemData(i, Qt::UserRole + 100);
            if (!src.isValid()) {
                src = combo->itemText(i);
                combo->setItemData(i, src, Qt::UserRole + 100);
            }
            combo->setItemText(i, TrQ(src.toString()));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (!edit->placeholderText().isEmpty() || w->property("srcCue").isValid()) {
            // A one-line box cannot break a line; the whole cue stays readable as the tip.
            const QString cue = TrQ(Source(w, "srcCue", edit->placeholderText())).remove(QLatin1Char('\n'));
            edit->setPlaceholderText(cue);
            edit->setToolTip(cue);
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, TrQ(tabs->tabText(i)));
    }
}

QString VisibleText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return {};
}

} // namespace

QString Tr(const char* source)
{
    return QCoreApplication::translate(kTextContext, source);
}

QString Tr(const std::string& source)
{
    return QCoreApplication::translate(kTextContext, source.c_str());
}

QString TrStored(const std::string& text)
{
    return TranslateStored(text, [](const std::string& source) { return Tr(source); });
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void NameForAccessibility(QWidget* root)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    // A field without text of its own is named by the label that names it as its buddy.
    std::map<QWidget*, QString> buddies;
    for (QWidget* w : all)
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            buddies[label->buddy()] = label->text();
    for (QWidget* w : all) {
        // Names given by the program (or by an earlier pass over an older text) are refreshed
        // only when they were derived here.
        if (!w->accessibleName().isEmpty() && !w->property("autoName").toBool())
            continue;
        // The name is taken in this order: the visible text without "&" marks, the buddy label's
        // text, the tool tip, and for windows the title. A widget with none of these keeps
        // whatever name it had.
        QString name = VisibleText(w);
        name.remove('&');
        if (name.trimmed().isEmpty() && buddies.count(w))
            name = buddies[w];
        if (name.trimmed().isEmpty())
            name = w->toolTip();
        if (name.trimmed().isEmpty() && w->isWindow())
            name = w->windowTitle();
        if (name.trimmed().isEmpty())
            continue;
        w->setAccessibleName(name.simplified());
        w->setProperty("autoName", true);
    }
}

void TranslateTree(QWidget* root)
{
    TranslateOne(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        TranslateOne(w);
    NameForAccessibility(root);
}

bool InstallTranslator(QCoreApplication& app)
{
    // The Chinese sources need no translator, so none is installed and false is returned.
    if (IsChineseLocale(TextLocaleName()))
        return false;
    // The application owns the translator; if the file fails to load, the translator is freed and
    // the sources stay shown.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/pictavo_en.qm"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace pictavo
