#pragma once
// The question and message box: a title, lines of text, a confirm and a second button.
#include "ui/dialogs/SDlgBase.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace pictavo {

class SDlgTipChina : public SDlgBase {
    Q_OBJECT

public:
    // Texts are shown as given (callers translate). Empty lines are skipped; an empty button
    // text leaves the layout's text in place (both buttons always show).
    SDlgTipChina(const QString& title, const QString& line1, const QString& line2, const QString& third,
                 const QString& okText, const QString& noText);
    SDlgTipChina(const QString& title, const QString& okText, const QString& noText);

    void AddLine(const QString& line);
    QStringList Lines() const { return lines_; }

    // Return false to keep the dialog open.
    std::function<bool()> onOk;
    std::function<bool()> onNo;

    bool centreLines = false;
    bool selectableLines = true;
    static constexpr int kBaseWidth = 320;
    static constexpr int kBaseHeight = 204;
    static constexpr int kMaxWidth = 800;

    // IDOK for "btn_ok", IDCANCEL for "btn_no", IDCLOSE for "btn_close" and Esc.
    int DoModal(QWidget* parent) override;
    using SDlgBase::DoModal;

    // Puts the lines into "wnd_tip" and sizes the box to them, no taller than the screen
    // allows (DoModal does it itself).
    void BuildLines();
    // The tallest the box grows: most of the screen's available height.
    int MaxHeight() const;

private:
    void Init(const QString& title, const QString& okText, const QString& noText);

    QStringList lines_;
};

// A tip with one line and the buttons given (translated texts expected); returns its result.
int ShowTip(const QString& title, const QString& text, const QString& okText, const QString& noText = {},
            QWidget* parent = nullptr);

} // namespace pictavo
