#pragma once
// The PDF-to-image panel: the list of PDFs, the output settings on the right, the batch start
// and stop, the overall progress line and the end-of-batch summary.
#include "app/ModulePart.h"
#include "framework/BatchResults.h"
#include "framework/FileIntake.h"
#include "framework/FileList.h"
#include "framework/TaskListDelegate.h"
#include "pdf2image/CPDF2ImageController.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QProgressBar;

namespace pictavo {

class CTaskListModel;

class CPDF2ImagePart : public IModulePart, public IFileDropHandler, public IFileListOwner, public IMissionListener {
public:
    static constexpr int kModuleCode = 9;

    // `iniPath` set: the settings file to use instead of the data folder's (tests).
    CPDF2ImagePart(SDlgBaseWnd* mainWnd, SCtrlPart* host,
                   const std::optional<std::filesystem::path>& iniPath = std::nullopt);
    ~CPDF2ImagePart() override;

    // ISCtrlPartHandler
    void OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int, int, QObject*) override {}
    LRESULT OnCustomMessage(Message& msg) override;
    void OnCopyData(WPARAM, LPARAM) override {}
    void OnTimer(int timerId) override;

    // IModulePart
    void OnOutputDirChanged(bool doneCreatDir) override;
    bool OnShowModule(int code, LPARAM parameter) override;
    bool OnMainClose() override;
    bool OnLeaveModule(const QString& targetName) override;
    void OnFileListChanged() override;
    void LoadFiles(std::vector<std::string> paths) override;

    // IFileDropHandler
    bool OnDropFiles(const std::vector<std::string>* files) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    bool HasFiles() const override { return !list_.Empty(); }

    // IMissionListener (worker thread)
    void OnMissionDone(CFileItemBase& item) override;
    void OnBatchEnd() override;

    // The busy check before a user action; shows the busy tip when refused.
    bool CanOperate(bool ignoreRunning);
    // The start button: stops a running batch, or starts the whole list.
    void OnConvert();
    // Clearing the list after the confirmation.
    void OnEmpty();
    // The end of a batch: the summary, then the idle state.
    void ShowBatchSummary();
    // Redraws the overall progress line and the list.
    void UpdateProgress();
    // A row button of the list.
    void OnRowAction(int row, CTaskListDelegate::Action action);
    // The output selector's choice (0 custom folder, 1 beside the source, 2 browse).
    void OnOutputChoice(int index);

    TFileList<CPDF2ImageFileItem>& List() { return list_; }
    CPDF2ImageController& Controller() { return *controller_; }
    CTaskListModel* Model() const { return model_; }
    bool Converting() const { return converting_; }

    bool uiInitialized = false;

private:
    void SetUpControls();
    void FillQuality();
    void RedrawOutputSelector();
    void BrowseOutputDir();
    QString OutputFolderText() const;
    void AddFiles();
    void AddFolder();
    void PostLoad(std::vector<std::string> paths);

    TFileList<CPDF2ImageFileItem> list_;
    std::unique_ptr<CPDF2ImageController> controller_;
    BatchResults results_;
    CTaskListModel* model_ = nullptr;
    bool converting_ = false;
    bool closing_ = false;
    bool masked_ = false; // the busy mask shown by a stop, hidden by the summary
    int lastOutputChoice_ = 0;
    bool redrawing_ = false;
    QComboBox* outDir_ = nullptr;
    QComboBox* quality_ = nullptr;
    QAbstractButton* convert_ = nullptr;
    QProgressBar* total_ = nullptr;
    QLabel* totalText_ = nullptr;
};

// Registers the panel for module 9 with the module manager.
void RegisterPDF2ImagePart();

} // namespace pictavo
