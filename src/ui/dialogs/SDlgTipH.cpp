/*
 * Builds the templated result box from the "LAYOUT:XML_TIPBOXH" layout. The stack "tab_page" is
 * first reordered so that a page's index equals its template number, and the chosen page is then
 * shown with the title, the button texts, the joined message and, for the result templates, the
 * current time. The buttons end the dialog with IDOK or IDCANCEL. The box is sized last, from the
 * number of messages and the width of the text.
 */
#include "ui/dialogs/SDlgTipH.h"

#include "ui/UiText.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace pictavo {
namespace {

// The stack gets one page per template number; numbers without a designed page show only
// the message.
void IndexPages(QStackedWidget* stack)
{
    // Seventeen slots, one for each template number from 0 to 16. A page's number is read from its
    // object name after the first four characters, so "tpl_3" goes to slot 3.
    std::vector<QWidget*> designed(17, nullptr);
    while (stack->count() > 0) {
        QWidget* page = stack->widget(0);
        stack->removeWidget(page);
        bool ok = false;
        const int n = page->objectName().mid(4).toInt(&ok);
        // Pages whose names give no number in range are deleted. removeWidget alone would leave
        // them alive as children of the stack.
        if (ok && n >= 0 && n < static_cast<int>(designed.size()))
            designed[static_cast<std::size_t>(n)] = page;
        else
            delete page;
    }
    // Reinserting slot by slot makes stack index i the page of template i, with an empty
    // placeholder wherever the layout has no page.
    for (std::size_t i = 0; i < designed.size(); ++i) {
        QWidget* page = designed[i];
        if (!page) {
            page = new QWidget(stack);
            page->setObjectName(QStringLiteral("tpl_%1").arg(i));
        }
        stack->addWidget(page);
    }
}

} // namespace

SDlgTipH::SDlgTipH(int templateNumber, const QStringList& messages, const QString& okText,
                   const QString& cancelText, const QString& title)
    : SDlgBase(QStringLiteral("LAYOUT:XML_TIPBOXH")), template_(templateNumber)
{
    if (auto* stack = Find<QStackedWidget>("tab_page")) {
        IndexPages(stack);
        // A number out of range keeps the stack's current page.
        if (templateNumber >= 0 && templateNumber < stack->count())
            stack->setCurrentIndex(templateNumber);
    }
    setWindowTitle(title);
    if (auto* label = Find<QLabel>("title_name"))
        label->setText(title);
    auto* ok = Find<QPushButton>("btn_ok");
    auto* cancel = Find<QPushButton>("btn_cancel");
    if (ok && !okText.isEmpty())
        ok->setText(okText);
    if (cancel && !cancelText.isEmpty())
        cancel->setText(cancelText);
    // Templates 13 and 14 never offer cancel: the button is hidden and never connected, so only OK
    // or the close buttons end them. An empty cancel text hides the button too, but it stays
    // connected.
    const bool cancelIgnored = templateNumber == 13 || templateNumber == 14;
    if (cancel && (cancelIgnored || cancelText.isEmpty()))
        cancel->hide();
    if (ok)
        connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    if (cancel && !cancelIgnored)
        connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    ConnectCloseButtons();

    const QString message = messages.join('\n');
    auto* text = Find<QLabel>("txt_message");
    if (text)
        text->setText(message);
    if (auto* time = Find<QLabel>("end_time")) {
        // Only the result templates (done, failed, partly done) carry the finish time.
        const bool timed = templateNumber == 0 || templateNumber == 1 || templateNumber == 5;
        time->setVisible(timed);
        if (timed)
            time->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    // Each message after the first adds 20 pixels, so three messages give 340 by 222.
    resize(340, 182 + (messages.size() > 1 ? (messages.size() - 1) * 20 : 0));
    if (text) {
        const int wide = QFontMetrics(text->font()).horizontalAdvance(message);
        // A message wider than 300 pixels sets the width to that width plus 40 and the height to
        // 182.
        if (wide > 300)
            resize(wide + 40, 182);
    }
    NameForAccessibility(this);
}

} // namespace pictavo
