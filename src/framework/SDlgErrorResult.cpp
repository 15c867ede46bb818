/*
 * Builds the failed-files dialog from its layout. LVAdapterErrorResultData flattens the ReasonMap
 * into title rows and numbered entry rows, and the constructor fills the labels, buttons and list
 * from them. EndDialog lets the base class end the dialog, then passes the code to onResult.
 */
#include "framework/SDlgErrorResult.h"

#include "ui/DesktopOpen.h"
#include "ui/UiText.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace pictavo {

// {"a": ["x","y"], "b": ["z"]} gives: title a, "1. x", "2. y", title b, "1. z". Numbering restarts
// for each reason.
LVAdapterErrorResultData::LVAdapterErrorResultData(const ReasonMap& reasons)
{
    for (const auto& [reason, paths] : reasons) {
        rows_.push_back({Kind::Title, TrStored(reason)});
        int number = 0;
        for (const std::string& path : paths)
            rows_.push_back({Kind::Entry, QStringLiteral("%1. %2").arg(++number).arg(FromUtf8(path))});
    }
}

SDlgErrorResult::SDlgErrorResult(int form, const QString& message, ReasonMap reasons, const QString& okText,
                                 const QString& title)
    : SDlgBase(QStringLiteral("LAYOUTGLOBAL:XML_DLG_ERROR_RESULT")), form_(form), reasons_(std::move(reasons)),
      adapter_(reasons_)
{
    setWindowTitle(title);
    if (auto* caption = Find<QLabel>("caption_text"))
        caption->setText(title);
    if (auto* text = Find<QLabel>("text_message"))
        text->setText(message);
    if (auto* logo = Find<QLabel>("imgLogo"))
        logo->hide();
    // Only form 0 gets the import styling; every other form value gets export styling.
    const bool import = form == kFormImport;
    if (auto* ok = Find<QPushButton>("btn_ok")) {
        ok->setProperty("class", import ? "dlg_error_bottom_btnok_import" : "dlg_error_bottom_btnok_export");
        // A non-empty `okText` wins; otherwise form 2 gets its own text and all other forms the
        // plain one.
        ok->setText(!okText.isEmpty() ? okText : Tr(form == kFormExportSome ? "前往导出文件夹" : "确定"));
        connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    }
    if (auto* cancel = Find<QPushButton>("btn_cancel")) {
        cancel->hide(); // no form offers a second choice
        // Although hidden, cancel still ends with IDCANCEL, the same as the close button.
        connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    }
    if (auto* close = Find<QPushButton>("btn_outset_close"))
        connect(close, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    if (auto* help = Find<QPushButton>("btn_customer")) {
        // The help page on the failure reasons stands in for the maker's customer service.
        help->setText(Tr(kTextFailuresHelp));
        help->setAccessibleName(help->text());
        connect(help, &QPushButton::clicked, this, [] { OpenHelpPage(HelpPage::FailedFiles); });
    }
    if (auto* list = Find<QListWidget>("lv_filter")) {
        for (const auto& row : adapter_.Rows()) {
            auto* item = new QListWidgetItem(row.text, list);
            if (row.kind == LVAdapterErrorResultData::Kind::Title) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                // Only title rows get bold text and a style key under Qt::UserRole; entry rows
                // stay plain.
                item->setData(Qt::UserRole, import ? QStringLiteral("dlg_error_list_itemtitle_img_import")
                                                   : QStringLiteral("dlg_error_list_itemtitle_img_export"));
            }
        }
    }
    NameForAccessibility(this);
}

// The base class ends the dialog first; the callback runs only when one is set.
void SDlgErrorResult::EndDialog(int code)
{
    SDlgBase::EndDialog(code);
    if (onResult)
        onResult(code);
}

} // namespace pictavo
