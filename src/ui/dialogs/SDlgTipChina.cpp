/*
 * A message box built on the "LAYOUT:XML_TIP" layout: a title, up to two buttons, and text lines
 * gathered in lines_ before it runs. BuildLines turns those lines into labels only when
 * DoModal(parent) runs. It also sizes the box to the longest line within kBaseWidth..kMaxWidth and
 * to the screen's height. OK and No end the dialog with IDOK and IDCANCEL unless an onOk or onNo
 * callback returns false. ShowTip shows one text this way.
 */
#include "ui/dialogs/SDlgTipChina.h"

#include "ui/UiText.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

namespace pictavo {

SDlgTipChina::SDlgTipChina(const QString& title, const QString& line1, const QString& line2, const QString& third,
                           const QString& okText, const QString& noText)
    : SDlgBase(QStringLiteral("LAYOUT:XML_TIP"))
{
    // Each of the three texts may be empty or hold several lines; AddLine drops empty parts.
    Init(title, okText, noText);
    AddLine(line1);
    AddLine(line2);
    AddLine(third);
}

SDlgTipChina::SDlgTipChina(const QString& title, const QString& okText, const QString& noText)
    : SDlgBase(QStringLiteral("LAYOUT:XML_TIP"))
{
    Init(title, okText, noText);
}

void SDlgTipChina::Init(const QString& title, const QString& okText, const QString& noText)
{
    setWindowTitle(title);
    if (auto* label = Find<QLabel>("title_name"))
        label->setText(title);
    auto* ok = Find<QPushButton>("btn_ok");
    auto* no = Find<QPushButton>("btn_no");
    // An empty okText or noText keeps the layout's button text.
    if (ok && !okText.isEmpty())
        ok->setText(okText);
    if (no) {
        if (!noText.isEmpty())
            no->setText(noText);
        // N without a modifier presses the No button.
        no->setShortcut(QKeySequence(Qt::Key_N));
    }
    if (ok)
        connect(ok, &QPushButton::clicked, this, [this] {
            // A callback that returns false keeps the dialog open; with no callback, the dialog
            // ends.
            if (!onOk || onOk())
                EndDialog(IDOK);
        });
    if (no)
        connect(no, &QPushButton::clicked, this, [this] {
            if (!onNo || onNo())
                EndDialog(IDCANCEL);
        });
    ConnectCloseButtons();
    // Named after the button texts have been set, so the accessible names follow those texts.
    NameForAccessibility(this);
}

// Example: "a\n\nb" adds "a" and "b"; an empty text adds nothing.
void SDlgTipChina::AddLine(const QString& line)
{
    // A text of two lines is shown as two.
    for (const QString& part : line.split(QLatin1Char('\n')))
        if (!part.isEmpty())
            lines_.append(part);
}

void SDlgTipChina::BuildLines()
{
    QWidget* body = Find<QWidget>("wnd_tip_body");
    if (!body || !body->layout())
        return;
    QLayout* lay = body->layout();
    // Everything in the body's layout is cleared first, so building again on a second DoModal does
    // not duplicate the lines.
    while (QLayoutItem* item = lay->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Qt::Alignment align = (centreLines ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    int widest = 0;
    for (const QString& line : lines_) {
        // Wrapped, so that no line is cut off at the box's widest; selectable, so that a path
        // can be copied.
        auto* label = new QLabel(line, body);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(align);
        label->setWordWrap(true);
        if (selectableLines)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setProperty("class", QStringLiteral("cls_tip_txt"));
        label->setToolTip(line);
        label->setAccessibleName(line);
        lay->addWidget(label);
        label->ensurePolished(); // the style sheet's font
        // The widest line is measured unwrapped, in the label's own font.
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    }
    // The body's layout is used as a QBoxLayout; the trailing stretch keeps the lines together at
    // the top.
    static_cast<QBoxLayout*>(lay)->addStretch(1);
    // Grow from the base size to fit the longest line, up to the maximum width; longer lines
    // wrap, and the box grows in height for them.
    const QMargins m = lay->contentsMargins();
    // Example: widest 300 with margins 10 and 10 gives 344 before the clamp to
    // kBaseWidth..kMaxWidth.
    const int width = std::clamp(widest + m.left() + m.right() + 24, kBaseWidth, kMaxWidth);
    int height = kBaseHeight;
    if (QLayout* whole = layout()) {
        // The body's height at that width counts the wrapped lines. The caption's and buttons'
        // size hints and the outer margins are added, and the total is never below kBaseHeight.
        const int bodyHeight = lay->totalHeightForWidth(width);
        int rest = whole->contentsMargins().top() + whole->contentsMargins().bottom();
        for (const char* part : {"tip_caption", "tip_buttons"})
            if (auto* w = Find<QWidget>(part))
                rest += w->sizeHint().height();
        height = std::max(height, bodyHeight + rest);
    }
    // Many lines (a long list of refused paths) scroll inside "wnd_tip" so that the buttons
    // stay on the screen.
    resize(width, std::min(height, std::max(kBaseHeight, MaxHeight())));
}

int SDlgTipChina::MaxHeight() const
{
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the available height, e.g. 972 on a screen 1080 high; kBaseHeight when there
    // is no screen. The caller never goes below kBaseHeight, even on a small screen.
    return shown ? shown->availableGeometry().height() * 9 / 10 : kBaseHeight;
}

int SDlgTipChina::DoModal(QWidget* parent)
{
    // The labels are built only now, after the lines and the centreLines and selectableLines flags
    // have been set.
    BuildLines();
    return SDlgBase::DoModal(parent);
}

int ShowTip(const QString& title, const QString& text, const QString& okText, const QString& noText, QWidget* parent)
{
    // The whole text goes in as the first line, and its newlines split it into labels; the tip
    // lives on the stack for the modal run.
    SDlgTipChina tip(title, text, QString(), QString(), okText, noText);
    // With no parent given, the modal stack picks one.
    return parent ? tip.DoModal(parent) : tip.DoModal();
}

} // namespace pictavo
