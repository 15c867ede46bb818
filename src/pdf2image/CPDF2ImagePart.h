#pragma once
// The PDF-to-image panel: the list of PDFs, the output settings on the right, the batch start
// and stop, the overall progress line and the end-of-batch summary.
#include "framework/FileList.h"
#include "framework/PdfPanelBase.h"
#include "pdf2image/CPDF2ImageController.h"

#include <filesystem>
#include <memory>
#include <optional>

class QComboBox;

namespace pictavo {

class CPDF2ImagePart : public CPdfPanelBase {
public:
    static constexpr int kModuleCode = 9;

    // `iniPath` set: the settings file to use instead of the data folder's (tests).
    CPDF2ImagePart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                   const std::optional<std::filesystem::path>& iniPath = std::nullopt);
    ~CPDF2ImagePart() override;

    TFileList<CPDF2ImageFileItem>& List() { return list_; }
    CPDF2ImageController& Controller() { return *controller_; }

protected:
    CFileList& Files() override { return list_; }
    const CFileList& Files() const override { return list_; }
    CMissionManager& MissionManager() override { return controller_->Manager(); }
    std::string& OutputDir() override { return controller_->Settings().outputDir; }
    int& OutputType() override { return controller_->Settings().outputType; }
    void SaveSettings() override { controller_->Settings().Save(); }
    StartOutcome StartAllFiles(SUIShareCustom& ask) override;
    StartOutcome ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask) override;
    CTaskListModel* MakeModel() override;
    void SetUpSettingsControls() override;
    QString AddFilesFilter() const override { return QStringLiteral("PDF File (*.pdf)"); }
    void OnModuleRowAction(CFileItemBase& item, int row, CTaskListDelegate::Action action) override;

private:
    void FillQuality();

    TFileList<CPDF2ImageFileItem> list_;
    std::unique_ptr<CPDF2ImageController> controller_;
    QComboBox* quality_ = nullptr;
};

// Registers the panel for module 9 with the module manager.
void RegisterPDF2ImagePart();

} // namespace pictavo
