// The page-selection dialog: fitting to the file, the choices and their counts, the edits'
// rules, OK, cancel and apply-to-all.
#include "GuiTestUtil.h"

#include "pdf2image/CPDF2ImageFileItem.h"
#include "pdf2image/SDlgSelectPdfPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace pictavo;
using namespace pictavo::test;

namespace {

// Every field is set whatever the choice, so the fields the choice does not use keep 1, 1, true
// and empty.
CPageSelection Chosen(CPageSelection::Choice choice, int first = 1, int last = 1, bool odd = true,
                      const std::string& custom = {})
{
    CPageSelection selection;
    selection.Choose(choice);
    selection.firstCount = first;
    selection.lastCount = last;
    selection.odd = odd;
    selection.customText = custom;
    return selection;
}

} // namespace

class SelectPdfPageTest : public QObject {
    Q_OBJECT

private slots:
    // Apply-to-all is set by some cases; resetting it keeps it from reaching the next case.
    void cleanup() { SetApplySelectionToAll(false); }

    void opensFittedToTheFile()
    {
        using C = CPageSelection::Choice;
        struct Case {
            CPageSelection selection;
            int pages;
            std::string range;
            int selected;
        };
        // Traced on the expected values: the last 3 of 10 give "-3-"; even pages of 7 are 2, 4, 6;
        // odd ones are 1, 3, 5, 7. In the custom text, 3, 1-2 and 4-4 merge to "1-4", while 9-5
        // and page 12 add nothing. "5-7" on 6 pages gives the same "1-" and 6 as all pages.
        const Case cases[] = {
            {Chosen(C::All), 7, "1-", 7},
            {Chosen(C::First, 10), 4, "1-4", 4},
            {Chosen(C::Last, 1, 3), 10, "-3-", 3},
            {Chosen(C::OddEven, 1, 1, false), 7, "even", 3},
            {Chosen(C::OddEven, 1, 1, true), 7, "odd", 4},
            {Chosen(C::Custom, 1, 1, true, "3, 1-2 ,9-5,4-4,12"), 10, "1-4", 4},
            {Chosen(C::Custom, 1, 1, true, "5-7"), 6, "1-", 6},
        };
        for (const Case& c : cases) {
            SDlgSelectPdfPage dialog(c.selection, c.pages);
            QCOMPARE(QString::fromStdString(dialog.Selection().rangeText), QString::fromStdString(c.range));
            QCOMPARE(dialog.Selection().selectedCount, c.selected);
            // The count label is the number followed by the page unit.
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelSelectedPdfPageCount"))->text(),
                     QString::number(c.selected) + QStringLiteral("页"));
        }
        // First 10 on a 4-page file: the edit shows 4, is open for typing, and the custom edit is
        // not.
        SDlgSelectPdfPage first(Chosen(C::First, 10), 4);
        QCOMPARE(first.findChild<QLineEdit*>(QStringLiteral("editSelectFirstNPage"))->text(), QStringLiteral("4"));
        QVERIFY(first.findChild<QLineEdit*>(QStringLiteral("editSelectFirstNPage"))->isEnabled());
        QVERIFY(!first.findChild<QLineEdit*>(QStringLiteral("editCustomSelectPage"))->isEnabled());
    }

    void editsFollowTheirRules()
    {
        SDlgSelectPdfPage dialog(CPageSelection{}, 9);
        auto* custom = dialog.findChild<QLineEdit*>(QStringLiteral("editCustomSelectPage"));
        dialog.findChild<QRadioButton*>(QStringLiteral("radioCustomSelectPage"))->setChecked(true);
        // Real key events go through the edit's input rules, so the letters are dropped: "1a,3-x5"
        // becomes "1,3-5". The editingFinished signal is emitted by hand, since focus never
        // leaves; 1, 3, 4 and 5 are 4 pages.
        QTest::keyClicks(custom, QStringLiteral("1a,3-x5"));
        QCOMPARE(custom->text(), QStringLiteral("1,3-5"));
        emit custom->editingFinished();
        QCOMPARE(QString::fromStdString(dialog.Selection().rangeText), QStringLiteral("1,3-5"));
        QCOMPARE(dialog.Selection().selectedCount, 4);

        auto* last = dialog.findChild<QLineEdit*>(QStringLiteral("editSelectLastNPage"));
        dialog.findChild<QRadioButton*>(QStringLiteral("radioSelectLastNPage"))->setChecked(true);
        // Last-N is held to 1..9 on this 9-page file: 99 shows 9, 0 shows 1, 5 stays; the count
        // always equals the shown number, and the last value leaves "-5-".
        for (const auto& [typed, shown] : {std::pair{"99", "9"}, std::pair{"0", "1"}, std::pair{"5", "5"}}) {
            last->setText(QString::fromLatin1(typed));
            emit last->editingFinished();
            QCOMPARE(last->text(), QString::fromLatin1(shown));
            QCOMPARE(dialog.Selection().selectedCount, last->text().toInt());
        }
        QCOMPARE(dialog.Selection().rangeText, std::string("-5-"));
    }

    // The five ways to choose pages are one choice: after any two clicks only the last is
    // checked, the selection follows it and only its own box is open for typing.
    void choicesAreExclusive()
    {
        using C = CPageSelection::Choice;
        SDlgSelectPdfPage dialog(CPageSelection{}, 9);
        const C choices[] = {C::All, C::First, C::Last, C::OddEven, C::Custom};
        // Indexed like `choices`; All has no input, so entry 0 is null and the loop from 1 never
        // reads it. The callback gets the index of the radio clicked last.
        const char* const inputs[] = {nullptr, "editSelectFirstNPage", "editSelectLastNPage", "comboSelectOddPage", "editCustomSelectPage"};
        ClickEveryPair(&dialog, {"radioSelectAllPage", "radioSelectFirstNPage", "radioSelectLastNPage", "radioSelectOddPage", "radioCustomSelectPage"},
                       [&](int chosen) {
                           QCOMPARE(dialog.Selection().Active(), choices[chosen]);
                           for (int i = 1; i < 5; ++i)
                               QCOMPARE(dialog.findChild<QWidget*>(QLatin1String(inputs[i]))->isEnabled(), i == chosen);
                       });
    }

    // OK with apply-to-all stores the choice in the item and the shared selection; cancel
    // keeps both.
    void okCancelAndApplyToAll()
    {
        // The page count is passed directly; the path names no real file.
        CPDF2ImageFileItem item("/nonexistent/a.pdf", 6);
        // Answers the dialog EditPageSelection opens; the expected "even" shows combo entry 1
        // picks even pages.
        OnNextDialog([](SDlgBase* dialog) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioSelectOddPage"))->setChecked(true);
            dialog->findChild<QComboBox*>(QStringLiteral("comboSelectOddPage"))->setCurrentIndex(1);
            dialog->findChild<QCheckBox*>(QStringLiteral("checkApplayToAll"))->setChecked(true);
            dialog->findChild<QAbstractButton*>(QStringLiteral("btnOk"))->click();
        });
        QVERIFY(EditPageSelection(item));
        QCOMPARE(item.PageSelection().rangeText, std::string("even"));
        QVERIFY(ApplySelectionToAll());
        QCOMPARE(SharedPageSelection().rangeText, std::string("even"));

        // All is chosen but cancelled: EditPageSelection returns false and both the item and the
        // shared choice stay "even".
        OnNextDialog([](SDlgBase* dialog) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radioSelectAllPage"))->setChecked(true);
            dialog->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
        });
        QVERIFY(!EditPageSelection(item));
        QCOMPARE(item.PageSelection().rangeText, std::string("even"));
        QCOMPARE(SharedPageSelection().rangeText, std::string("even"));
    }

    // A choice applied to all files, opened on a shorter file: the dialog shows what that
    // file's row shows, and OK without an edit keeps the choice as it was made, so the longer
    // file still converts the pages it did.
    void okWithoutAnEditKeepsTheSharedChoice()
    {
        using C = CPageSelection::Choice;
        struct Case {
            CPageSelection made; // on the 10-page file
            int pages;           // of the file whose row opens the dialog
            const char* edit;    // the shown choice's edit
            int selected;
            std::string onTen;   // what the 10-page file converts afterwards
        };
        const Case cases[] = {
            {Chosen(C::Custom, 1, 1, true, "2-8"), 5, "editCustomSelectPage", 4, "2-8"},
            {Chosen(C::Custom, 1, 1, true, "1,7-9"), 5, "editCustomSelectPage", 2, "1,7-9"},
            {Chosen(C::First, 8), 5, "editSelectFirstNPage", 5, "1-8"},
            {Chosen(C::Last, 1, 9), 4, "editSelectLastNPage", 4, "-9-"},
        };
        // What each edit shows on the shorter file, with its count: "2-8" on 5 pages shows "2-5",
        // 4 pages; "1,7-9" shows "1,5", 2 pages.
        const QString shown[] = {QStringLiteral("2-5"), QStringLiteral("1,5"), QStringLiteral("5"),
                                 QStringLiteral("4")};
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            CPageSelection made = c.made;
            // The shared choice is made on a 10-page file: pageCount 10 and Recompute before it is
            // shared.
            made.pageCount = 10;
            made.Recompute();
            SetSharedPageSelection(made);
            SetApplySelectionToAll(true);
            CPDF2ImageFileItem item("/nonexistent/short.pdf", c.pages);
            QString edit;
            QString label;
            OnNextDialog([&](SDlgBase* dialog) {
                edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(c.edit))->text();
                label = dialog->findChild<QLabel*>(QStringLiteral("labelSelectedPdfPageCount"))->text();
                dialog->findChild<QAbstractButton*>(QStringLiteral("btnOk"))->click();
            });
            QVERIFY(EditPageSelection(item));
            QCOMPARE(edit, shown[i]);
            QCOMPARE(label, QString::number(c.selected) + QStringLiteral("页"));
            // OK without an edit leaves the shared choice's text for 10 pages as it was made, not
            // the fitted one shown.
            QCOMPARE(SharedPageSelection().RangeTextFor(10), c.onTen);
            // The short file's effective choice, fitted to its pages, counts what the dialog's
            // label showed.
            QCOMPARE(EffectivePageSelection(item.PageSelection()).FittedTo(c.pages).selectedCount, c.selected);
        }
    }
};

QTEST_MAIN(SelectPdfPageTest)
#include "SelectPdfPageTest.moc"
