/*
 * Keeps the output box and open-folder button in step with two settings reached through the
 * constructor's accessors: a folder string and a type, where 1 means the custom folder (box index
 * 0) and 0 means beside the source (index 1). SetUp must run before the others. Choose and Browsed
 * update lastChoice_ and end in Redraw, which writes the type back from the box's selection.
 */
#include "framework/OutputSelector.h"

#include "framework/PdfPanelCommon.h"
#include "ui/DesktopOpen.h"
#include "ui/SCtrlPart.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"

#include <QAbstractButton>
#include <QComboBox>

#include <filesystem>
#include <system_error>

namespace pictavo {

COutputSelector::COutputSelector(SCtrlPart* host, std::function<std::string&()> folder, std::function<int&()> type)
    : host_(host), folder_(std::move(folder)), type_(std::move(type))
{
}

void COutputSelector::SetUp(std::function<void()> browse)
{
    browse_ = std::move(browse);
    box_ = host_->Find<QComboBox>("cbx_outdir");
    if (box_) {
        box_->clear();
        box_->addItems({Tr("软件路径"), Tr("与源文件目录相同"), Tr("自定义目录")});
        // Type 1 maps to index 0 (the custom folder) and anything else to index 1 (beside the
        // source); Redraw applies the reverse mapping.
        lastChoice_ = type_() == 1 ? 0 : 1;
        box_->setCurrentIndex(lastChoice_);
        QObject::connect(box_, QOverload<int>::of(&QComboBox::activated), host_, [this](int index) { Choose(index); });
    }
    if (auto* open = host_->Find<QAbstractButton>("btn_opendir"))
        QObject::connect(open, &QAbstractButton::clicked, host_, [this] { OpenFolder(); });
}

void COutputSelector::OpenFolder()
{
    const std::string folder = ToUtf8(FolderText());
    std::error_code error;
    // The error is ignored: if the folder cannot be made, the open attempt below reports the
    // failure instead.
    std::filesystem::create_directories(folder, error);
    // A folder that is there but that no file manager shows gets a box of its own.
    if (OpenFolderOrSay(folder) == OpenFolderResult::Failed) {
        SDlgTipChina tip(Tr("提示"), Tr(kTextFolderMissing), FromUtf8(folder), QString(), Tr("确认"), Tr("取消"));
        tip.DoModal();
    }
}

QString COutputSelector::FolderText() const
{
    return OutputFolderText(folder_(), kProductFolder);
}

void COutputSelector::Redraw()
{
    if (!box_)
        return;
    const int selection = box_->currentIndex();
    const QString folder = FolderText();
    box_->setItemText(0, ShortenPathForBox(folder, box_));
    box_->setCurrentIndex(selection);
    const bool same = selection == 1;
    if (auto* open = host_->Find<QAbstractButton>("btn_opendir"))
        open->setEnabled(!same);
    // Beside-the-source has no single folder, so the open button is disabled and the tooltip is
    // emptied.
    box_->setToolTip(same ? QString() : folder);
    type_() = same ? 0 : 1;
}

void COutputSelector::Choose(int index)
{
    // lastChoice_ is left alone for index 2, so a cancelled browse can put the box back on the
    // previous choice.
    if (index == 2) {
        if (browse_)
            browse_();
        return;
    }
    lastChoice_ = index;
    Redraw();
}

void COutputSelector::Browsed(const QString& chosen)
{
    if (!chosen.isEmpty()) {
        std::string folder = ToUtf8(chosen);
        // The trailing slash keeps the stored folder in the same form as other stored folders;
        // `chosen` is non-empty here, so back() has a character to read.
        if (folder.back() != '/')
            folder += '/';
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        folder_() = folder;
        lastChoice_ = 0;
    }
    if (box_)
        box_->setCurrentIndex(lastChoice_);
    Redraw();
}

} // namespace pictavo
