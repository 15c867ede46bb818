#pragma once
// The general-settings dialog: whether finished files go into the product subfolder.
#include "ui/dialogs/SDlgBase.h"

namespace pictavo {

class GlobalSetting;

class SDlgFileComSet : public SDlgBase {
    Q_OBJECT

public:
    // `mainWnd` receives WM_OUTPUT_DIR_CHANGED when the settings are saved; `settings` null:
    // the process's GlobalSetting.
    explicit SDlgFileComSet(QObject* mainWnd, GlobalSetting* settings = nullptr);

    // In this order: WM_OUTPUT_DIR_CHANGED to the main window, the setting in memory, both
    // keys written, the toast "配置成功" (an error tip when the file could not be written).
    bool Save();

private:
    QObject* mainWnd_;
    GlobalSetting& settings_;
};

} // namespace pictavo
