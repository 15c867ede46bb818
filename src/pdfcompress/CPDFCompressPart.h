#pragma once
// The PDF-compression panel: the list of PDFs with their sizes before and after, the strength
// settings on the right (quick levels or a custom ratio), the batch start and stop.
//
// The controller stays out of this header: its engine headers name texts that other modules'
// headers name too, and the start-up code includes every panel.
#include "framework/PdfPanelBase.h"
#include "pdfcompress/CPDFCompressFileItem.h"

#include <filesystem>
#include <memory>
#include <optional>

class QComboBox;

namespace pictavo {

class CPDFCompressController;

class CPDFCompressPart : public CPdfPanelBase {
public:
    static constexpr int kModuleCode = 4;

    // `iniPath` set: the settings file to use instead of the data folder's (tests).
    CPDFCompressPart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                     const std::optional<std::filesystem::path>& iniPath = std::nullopt);
    ~CPDFCompressPart() override;

    CPDFCompressList& List() { return *list_; }
    CPDFCompressController& Controller() { return *controller_; }

protected:
    CFileList& Files() override { return *list_; }
    const CFileList& Files() const override { return *list_; }
    CMissionManager& MissionManager() override;
    std::string& OutputDir() override;
    int& OutputType() override;
    void SaveSettings() override;
    StartOutcome StartAllFiles(SUIShareCustom& ask) override;
    StartOutcome ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask) override;
    CTaskListModel* MakeModel() override;
    void SetUpSettingsControls() override;
    QString AddFilesFilter() const override { return QStringLiteral("PDF File (*.pdf)"); }

private:
    QComboBox* FillCombo(const char* name, const QStringList& texts, int selected, int fallback);
    void SetUpHelp();
    // Mode 0 shows the level box, mode 1 the ratio box.
    void ShowStrengthBox(int model);

    std::unique_ptr<CPDFCompressList> list_;
    std::unique_ptr<CPDFCompressController> controller_;
};

// Registers the panel for module 4 with the module manager.
void RegisterPDFCompressPart();

} // namespace pictavo
