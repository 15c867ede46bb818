/*
 * The general-settings dialog shows GlobalSetting's doneCreatDir flag in a check box. Its OK
 * button saves and closes; its other buttons close without saving. Save notifies the main window,
 * updates and writes the setting, and reports the outcome with a toast or an error tip.
 */
#include "ui/dialogs/SDlgFileComSet.h"

#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "ui/dialogs/SDlgToastOwn.h"
#include "ui/settings/GlobalSetting.h"

#include <QCheckBox>
#include <QPushButton>

namespace pictavo {

// settings_ refers to the given settings or to the process's instance; the dialog owns neither.
SDlgFileComSet::SDlgFileComSet(QObject* mainWnd, GlobalSetting* settings)
    : SDlgBase(QStringLiteral("LAYOUT:dlg_file_com_set")),
      mainWnd_(mainWnd),
      settings_(settings ? *settings : GlobalSetting::Instance())
{
    if (auto* check = Find<QCheckBox>("check_done_creatNewDir"))
        check->setChecked(settings_.doneCreatDir.load());
    if (auto* ok = Find<QPushButton>("btn_set_ok"))
        connect(ok, &QPushButton::clicked, this, [this] {
            Save();
            // The dialog closes after Save whether or not the file was written.
            EndDialog(IDCLOSE);
        });
    // The second button closes without saving, like the title bar's close button.
    if (auto* no = Find<QPushButton>("btn_no"))
        connect(no, &QPushButton::clicked, this, [this] { EndDialog(IDCLOSE); });
    ConnectCloseButtons();
}

bool SDlgFileComSet::Save()
{
    auto* check = Find<QCheckBox>("check_done_creatNewDir");
    const bool checked = check && check->isChecked();
    // Posted before the write and whatever its outcome: wParam is 1 when checked, else 0, and a
    // missing check box counts as unchecked.
    PostMessage(mainWnd_, WM_OUTPUT_DIR_CHANGED, checked ? 1 : 0, 0);
    settings_.doneCreatDir = checked;
    // Save selects "PUBLIC" and writes doneOpenFile (as read at start-up), then doneCreatDir.
    const bool saved = settings_.Save();
    if (saved)
        ShowToast(Tr("配置成功"));
    else
        ShowTip(Tr("错误"), Tr("配置保存失败，请检查数据目录是否可写"), Tr("确定"));
    return saved;
}

} // namespace pictavo
