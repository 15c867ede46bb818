#pragma once
// The home page's module cards: built from a table into their box, lit while the pointer or a
// drag is over them; a click on a card or on its start button opens the card's module.
#include <QObject>

#include <functional>

class QPoint;
class QWidget;

namespace pictavo {

// Cards carry the ids 101 to 110: 100 plus their module's code.
bool IsHomeCardId(int id);

class CHomeCards : public QObject {
public:
    // Builds the cards into `box` (a widget named "wnd_cards" with a layout); `open` is called
    // with the module code of a clicked card.
    CHomeCards(QWidget* box, std::function<void(int code)> open);

    // A drag entered `window` at the global point `at`: lights the card under it, if any.
    void DragEntered(QWidget* window, const QPoint& at);
    // The drag left or dropped: no card stays lit.
    void DragLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(QWidget* box);

    std::function<void(int)> open_;
    QWidget* lit_ = nullptr;  // the card a drag lit
};

// Shows a card's hover or normal face.
void SetCardHover(QWidget* card, bool hover);

} // namespace pictavo
