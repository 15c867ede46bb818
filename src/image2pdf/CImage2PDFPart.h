#pragma once
// The image-to-PDF panel: the list of pictures in page order (rows move up and down), the
// three switches on the right, the batch start and stop, the overall progress line and the
// end-of-batch summary.
#include "framework/PdfPanelBase.h"
#include "image2pdf/CImage2PDFController.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace pictavo {

class CImage2PDFPart : public CPdfPanelBase {
public:
    static constexpr int kModuleCode = 10;

    // `iniPath` set: the settings file to use instead of the data folder's (tests).
    CImage2PDFPart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                   const std::optional<std::filesystem::path>& iniPath = std::nullopt);
    ~CImage2PDFPart() override;

    CImage2PDFList& List() { return *list_; }
    CImage2PDFController& Controller() { return *controller_; }

    // The start button of a row does nothing while the whole list makes one PDF.
    void OnRowAction(int row, CTaskListDelegate::Action action) override;
    // Moves a row one place up (-1) or down (+1); false when the rules refuse it.
    bool MoveRow(int row, int step);

protected:
    CFileList& Files() override { return *list_; }
    const CFileList& Files() const override { return *list_; }
    CMissionManager& MissionManager() override { return controller_->Manager(); }
    std::string& OutputDir() override { return controller_->Settings().outputdir; }
    int& OutputType() override { return controller_->Settings().outputType; }
    void SaveSettings() override { controller_->Settings().Save(); }
    StartOutcome StartAllFiles(SUIShareCustom& ask) override;
    StartOutcome ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask) override;
    CTaskListModel* MakeModel() override;
    void SetUpSettingsControls() override;
    QString AddFilesFilter() const override;
    void OnModuleRowAction(CFileItemBase& item, int row, CTaskListDelegate::Action action) override;

private:
    bool SinglePdf() const { return controller_->Settings().isoutputsinglepdf == 1; }

    std::unique_ptr<CImage2PDFList> list_;
    std::unique_ptr<CImage2PDFController> controller_;
};

// The add-file dialog's filter: every picture type together, then one entry per type.
QString Image2PDFFilesFilter();

// Registers the panel for module 10 with the module manager.
void RegisterImage2PDFPart();

} // namespace pictavo
