#pragma once
// What the three PDF panels share in the window: file intake, the busy check, the overall
// progress line, the empty-list state, the drop highlight, clearing and leaving, the output
// selector, the row buttons, the start/stop button and the end-of-batch summary. A module
// panel adds its own settings controls and list columns through the hooks below.
#include "framework/ModulePart.h"
#include "ui/DropTarget.h"
#include "framework/BatchResults.h"
#include "framework/FileList.h"
#include "framework/MissionController.h"
#include "framework/OutputSelector.h"
#include "framework/TaskListDelegate.h"

#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QWidget;

namespace pictavo {

class CMissionManager;
class CTaskListModel;

class CPdfPanelBase : public IModulePart, public IFileDropHandler, public IFileListOwner, public IMissionListener {
public:
    // The controls that differ in name between the panels' layouts.
    struct Names {
        const char* dropArea = "winDropall";
        const char* listView = "divListView";
        const char* settingsColumn = "winParamRight";
        const char* convert = "btnConvert";
        const char* idleText = "批量转换";
        const char* busyText = "取消转换";
    };

    CPdfPanelBase(SDlgBaseWnd* mainWnd, SCtrlPart* host, int moduleCode, Names names);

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

    bool HasFiles() const override { return !Files().Empty(); }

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
    // Redraws the overall progress line, the launcher's progress and the list.
    void UpdateProgress();
    // A row button of the list.
    virtual void OnRowAction(int row, CTaskListDelegate::Action action);
    // The output selector's choice (0 custom folder, 1 beside the source, 2 browse).
    void OnOutputChoice(int index);

    CTaskListModel* Model() const { return model_; }
    bool Converting() const { return converting_; }

    // The folder dialog (parent, initial folder) → the chosen folder, empty when cancelled.
    // Tests put an answer here instead of a dialog they cannot drive.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& start)>;
    static FolderPicker pickFolder;

    bool uiInitialized = false;

protected:
    // The module's list, manager and settings.
    virtual CFileList& Files() = 0;
    virtual const CFileList& Files() const = 0;
    virtual CMissionManager& MissionManager() = 0;
    virtual std::string& OutputDir() = 0;
    virtual int& OutputType() = 0;
    virtual void SaveSettings() = 0;
    // The controller's start of the whole list and of one row.
    virtual StartOutcome StartAllFiles(SUIShareCustom& ask) = 0;
    virtual StartOutcome ToggleRow(CFileItemBase& item, std::int32_t phase, SUIShareCustom& ask) = 0;
    // The list's model with the module's columns; the panel's own controls.
    virtual CTaskListModel* MakeModel() = 0;
    virtual void SetUpSettingsControls() = 0;
    // The add-file dialog's filter, e.g. "PDF File (*.pdf)".
    virtual QString AddFilesFilter() const = 0;
    // A row button the shared list does not know (page selection, moving rows).
    virtual void OnModuleRowAction(CFileItemBase&, int, CTaskListDelegate::Action) {}

    void Refresh();

private:
    void SetUpControls();
    void SetUpIntakeButtons();
    void BrowseOutputDir();
    void AddFiles();
    void AddFolder();
    void PostLoad(std::vector<std::string> paths);
    void StartOrCancelRow(CFileItemBase& item);
    void OpenRowOutput(const CFileItemBase& item);
    void RemoveRow(int row, const CFileItemBase& item);
    // Not queued, not held by a mission, the list not held by a run of the whole list.
    bool RowRemovable(const CFileItemBase& item) const;
    void RevealFirstResult();
    // Empties the list, saves the settings and lets the window close.
    void FinishClose();
    void AnnounceOutputDir(const StartOutcome& outcome);
    void SetConvertText(const char* text);

    int moduleCode_;
    Names names_;
    BatchResults results_;
    CTaskListModel* model_ = nullptr;
    bool converting_ = false;
    bool closing_ = false;
    bool masked_ = false; // the busy mask shown by a stop, hidden by the summary
    COutputSelector output_;
    QAbstractButton* convert_ = nullptr;
    QProgressBar* total_ = nullptr;
    QLabel* totalText_ = nullptr;
};

} // namespace pictavo
