#pragma once
// The image panel's settings column: output format, compression mode with the values of
// each mode, and the output-folder selector. Every edit goes to the working options at once.
#include <QString>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QWidget;

namespace pictavo {

class CiFileArgCmps;
class SCtrlPart;

class CiSettingsColumn {
public:
    CiSettingsColumn(SCtrlPart* host, CiFileArgCmps& options);

    // Connects the controls; `browse` asks for an output folder.
    void Wire(std::function<void()> browse);
    // Shows the working options in the controls.
    void Show();
    // The output selector's first entry, tip and the folder button after a folder change.
    void RedrawOutputSelector();
    // The output folder with the product subfolder when the global setting adds it.
    QString OutputFolderText() const;

private:
    void WireFormats();
    void WireModes();
    void WireFastLevel();
    void WireValueBoxes();
    void WireSize();
    void WireOutput(std::function<void()> browse);
    void ShowModeGroup(int mode);
    void ShowValueBoxes();
    void ShowSize();
    void OnSizeEdited();

    SCtrlPart* host_;
    CiFileArgCmps& options_;
    QButtonGroup* formats_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QComboBox* outDir_ = nullptr;
    QLineEdit* size_ = nullptr;
    QComboBox* unit_ = nullptr;
};

} // namespace pictavo
