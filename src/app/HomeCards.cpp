/*
 * Builds the home page's module cards and routes their clicks. Each row of kHomeCards becomes a
 * framed card in the box's layout, with an icon, title, text and start button. The object filters
 * each card's events to show hover and to open its module on a left click. DragEntered and
 * DragLeft light the card under a drag.
 */
#include "app/HomeCards.h"

#include "ui/SCtrlPart.h"
#include "ui/UiText.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pictavo {
namespace {

// id is stored as the card's "id" property, and data goes on both the card and its button as
// "data". name is the object name, and icon is the file stem under :/icons.
struct HomeCard {
    int id;
    const char* data;
    const char* name;
    const char* title;
    const char* description;
    const char* icon;
};

constexpr HomeCard kHomeCards[] = {
    {101, "0001", "moudle_imagecompress", "图片压缩", "支持PNG、JPG、BMP、TIF\n格式转PDF格式", "mod_imagecompress"},
    {102, "0002", "moudle_videocompress", "视频压缩", "支持MP4、AVI、MKV、\nWMV、FLV等多种视频格式", "mod_videocompress"},
    {104, "0004", "moudle_pdfcompress", "PDF压缩", "高效压缩PDF，保障文档压缩质量", "mod_pdfcompress"},
    {109, "0009", "moudle_pdf2image", "PDF转图片", "支持PDF格式", "mod_pdf2image"},
    {110, "0010", "moudle_image2pdf", "图片转PDF", "支持PNG、JPG、BMP、TIF\n格式转PDF格式", "mod_image2pdf"},
};

} // namespace

// Tests the range, not the table, so ids without a card, such as 103, also pass.
bool IsHomeCardId(int id) { return id >= 101 && id <= 110; }

// Parented to the box, so the object and its filter are deleted with it.
CHomeCards::CHomeCards(QWidget* box, std::function<void(int code)> open) : QObject(box), open_(std::move(open))
{
    Build(box);
}

void CHomeCards::Build(QWidget* box)
{
    // A box without a layout gets no cards.
    if (!box->layout())
        return;
    for (const HomeCard& c : kHomeCards) {
        auto* card = new QFrame(box);
        card->setObjectName(QLatin1String(c.name));
        card->setProperty("id", c.id);
        card->setProperty("data", QLatin1String(c.data));
        card->setProperty("class", QStringLiteral("card"));
        card->setMinimumSize(196, 240);
        auto* lay = new QVBoxLayout(card);
        lay->setContentsMargins(16, 24, 16, 20);
        lay->setSpacing(10);
        auto* icon = new QLabel(card);
        icon->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(QLatin1String(c.icon))));
        icon->setFixedSize(56, 56);
        icon->setScaledContents(true);
        auto* title = new QLabel(Tr(c.title), card);
        title->setProperty("class", QStringLiteral("card_title"));
        auto* desc = new QLabel(Tr(c.description), card);
        desc->setProperty("class", QStringLiteral("card_desc"));
        desc->setAlignment(Qt::AlignCenter);
        desc->setWordWrap(true);
        auto* start = new QPushButton(Tr("开始转换"), card);
        start->setObjectName(QStringLiteral("btn_mainpart_start"));
        start->setProperty("data", QLatin1String(c.data));
        start->setProperty("class", QStringLiteral("btn_strong"));
        start->setMinimumSize(112, 34);
        lay->addWidget(icon, 0, Qt::AlignHCenter);
        lay->addWidget(title, 0, Qt::AlignHCenter);
        lay->addWidget(desc, 1, Qt::AlignHCenter | Qt::AlignTop);
        lay->addWidget(start, 0, Qt::AlignHCenter);
        card->setAccessibleName(Tr(c.title));
        card->installEventFilter(this);
        box->layout()->addWidget(card);
        // The module code is read from the button, which carries the same data property as its
        // card.
        connect(start, &QPushButton::clicked, this, [this, start] { open_(ModuleCodeOf(start)); });
    }
    NameForAccessibility(box);
}

void SetCardHover(QWidget* card, bool hover)
{
    for (QWidget* child : card->findChildren<QWidget*>()) {
        // Only children whose names hold _moudle_normal or _moudle_hover are swapped; the rest
        // keep their visibility.
        if (child->objectName().contains(QLatin1String("_moudle_normal")))
            child->setVisible(!hover);
        else if (child->objectName().contains(QLatin1String("_moudle_hover")))
            child->setVisible(hover);
    }
    card->setProperty("hover", hover);
    // Unpolish and polish make the style read the changed hover property again.
    card->style()->unpolish(card);
    card->style()->polish(card);
}

bool CHomeCards::eventFilter(QObject* watched, QEvent* event)
{
    auto* card = qobject_cast<QWidget*>(watched);
    if (card && IsHomeCardId(IdOf(card))) {
        if (event->type() == QEvent::Enter)
            SetCardHover(card, true);
        else if (event->type() == QEvent::Leave)
            SetCardHover(card, false);
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            open_(ModuleCodeOf(card));
    }
    // Events are passed on in every case, so the cards still get them.
    return QObject::eventFilter(watched, event);
}

void CHomeCards::DragEntered(QWidget* window, const QPoint& at)
{
    QWidget* target = window->childAt(window->mapFromGlobal(at));
    // Walks up from the widget under the point to the first whose IdOf is a card id, stopping at
    // the window. A point outside any card lights nothing.
    while (target && target != window && !IsHomeCardId(IdOf(target)))
        target = target->parentWidget();
    if (target && target != window) {
        lit_ = target;
        SetCardHover(target, true);
    }
}

void CHomeCards::DragLeft()
{
    if (lit_)
        SetCardHover(lit_, false);
    lit_ = nullptr;
}

} // namespace pictavo
