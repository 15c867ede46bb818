// The layouts by name: each .ui file of resources/layouts is created into a host widget.
#include "ui/SCtrlPart.h"
#include "ui/UiText.h"

#include "ui_XML_DLG_ERROR_RESULT.h"
#include "ui_XML_LOADINGFILES.h"
#include "ui_XML_MAINWND.h"
#include "ui_XML_MODALDLG.h"
#include "ui_XML_TIP.h"
#include "ui_XML_TIPBOXH.h"
#include "ui_dlg_file_com_set.h"
#include "ui_dlg_select_pdf_page.h"
#include "ui_dlg_toast_own.h"
#include "ui_page_home.h"
#include "ui_page_moudle.h"
#include "ui_part_image2pdf.h"
#include "ui_part_image_compress.h"
#include "ui_part_main_bottom.h"
#include "ui_part_main_caption_own.h"
#include "ui_part_pdf2image.h"
#include "ui_part_pdf_compress.h"

#include <QAbstractButton>
#include <QLabel>

#include <functional>
#include <map>

namespace pictavo {
namespace {

// setupUi gives the host its widgets as children, so they outlive this form object, which only
// holds pointers to them.
template <class Form>
void Setup(QWidget* host)
{
    Form form;
    form.setupUi(host);
}

using Maker = std::function<void(QWidget*)>;

const std::map<QString, Maker>& Layouts()
{
    // Built once on first use; a lookup first tries these exact names with case counted.
    static const std::map<QString, Maker> layouts = {
        {QStringLiteral("XML_DLG_ERROR_RESULT"), Setup<Ui::XML_DLG_ERROR_RESULT>},
        {QStringLiteral("XML_LOADINGFILES"), Setup<Ui::XML_LOADINGFILES>},
        {QStringLiteral("XML_MAINWND"), Setup<Ui::XML_MAINWND>},
        {QStringLiteral("XML_MODALDLG"), Setup<Ui::XML_MODALDLG>},
        {QStringLiteral("XML_TIP"), Setup<Ui::XML_TIP>},
        {QStringLiteral("XML_TIPBOXH"), Setup<Ui::XML_TIPBOXH>},
        {QStringLiteral("dlg_file_com_set"), Setup<Ui::dlg_file_com_set>},
        {QStringLiteral("dlg_select_pdf_page"), Setup<Ui::dlg_select_pdf_page>},
        {QStringLiteral("dlg_toast_own"), Setup<Ui::dlg_toast_own>},
        {QStringLiteral("page_home"), Setup<Ui::page_home>},
        {QStringLiteral("page_moudle"), Setup<Ui::page_moudle>},
        {QStringLiteral("part_image2pdf"), Setup<Ui::part_image2pdf>},
        {QStringLiteral("part_image_compress"), Setup<Ui::part_image_compress>},
        {QStringLiteral("part_main_bottom"), Setup<Ui::part_main_bottom>},
        {QStringLiteral("part_main_caption_own"), Setup<Ui::part_main_caption_own>},
        {QStringLiteral("part_pdf2image"), Setup<Ui::part_pdf2image>},
        {QStringLiteral("part_pdf_compress"), Setup<Ui::part_pdf_compress>},
    };
    return layouts;
}

} // namespace

// Returns false and leaves the host untouched when the name matches no key, exactly or with case
// ignored.
bool LoadLayout(const QString& name, QWidget* host)
{
    const auto& layouts = Layouts();
    // A name such as "xml_tip" misses here and is found by the loop below as "XML_TIP"; if several
    // keys differed only by case, the last one in map order would win.
    auto it = layouts.find(name);
    if (it == layouts.end()) {
        // Layout names are matched without regard to case, as resource names were.
        for (auto i = layouts.begin(); i != layouts.end(); ++i)
            if (i->first.compare(name, Qt::CaseInsensitive) == 0)
                it = i;
    }
    if (it == layouts.end())
        return false;
    // setupUi renames the host and may set its title, so the name, the title and whether the host
    // is a top-level window are saved first and put back afterwards.
    const QString keepName = host->objectName();
    const QString keepTitle = host->windowTitle();
    const bool wasWindow = host->isWindow();
    it->second(host);
    // An empty saved name lets the host keep the name that the form gave it.
    if (!keepName.isEmpty())
        host->setObjectName(keepName);
    // An embedded layout does not set its host window's title.
    if (!wasWindow)
        host->setWindowTitle(keepTitle);
    // Texts inside a button belong to the button: clicks pass through them.
    for (QAbstractButton* button : host->findChildren<QAbstractButton*>())
        for (QLabel* label : button->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Runs last, so every text the layout created is translated and every widget is named for
    // accessibility from its translated text.
    TranslateTree(host);
    return true;
}

} // namespace pictavo
