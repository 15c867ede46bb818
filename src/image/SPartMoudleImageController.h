#pragma once
// The image module's panel: the list of pictures, the settings column, the batch start and
// cancel, the row buttons, the overall progress line and the end-of-batch summary. The list,
// the options and the conversions belong to the process's CiBllMain; the panel shows them.
#include "framework/ModulePart.h"
#include "ui/DropTarget.h"
#include "image/CiBllMain.h"
#include "image/CiListDelegate.h"
#include "image/CiSettingsColumn.h"

#include <atomic>
#include <memory>
#include <string>

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace pictavo {

class CiAdapterList;

// Messages of the image panel.
inline constexpr UINT WM_IMAGE_PROGRESS = 1133;
inline constexpr UINT WM_IMAGE_RESULT = kMsgImgTaskResult;
inline constexpr UINT WM_IMAGE_POOL_IDLE = kMsgPoolWorkersIdle;
inline constexpr UINT WM_IMAGE_POOL_GONE = kMsgPoolWorkersGone;

class SPartMoudleImageUi : public IModulePart {
public:
    using IModulePart::IModulePart;
};

// The row buttons of the image list.
class IImgListItemClickListener {
public:
    virtual ~IImgListItemClickListener() = default;
    virtual bool IsListening() const { return true; }
    // Shows the row's output selected in the file manager, or the missing-file toast.
    virtual void OnOpenFileDir(const std::string& path) = 0;
    // Cancels the row's task and drops the row; true when it was there.
    virtual bool OnRemoveItem(const std::string& path) = 0;
    // The start button with the row's action: 1 start, -1 run again, 0 cancel.
    virtual void OnItemAction(const std::string& path, int action) = 0;
};

class SPartMoudleImageController : public SPartMoudleImageUi,
                                   public IFileDropHandler,
                                   public IFileListOwner,
                                   public IImgListItemClickListener {
public:
    static constexpr int kModuleCode = 1;

    SPartMoudleImageController(SDlgBaseWnd* mainWnd, SCtrlPart* host, CiBllMain& bll = CiBllMain::Instance());
    ~SPartMoudleImageController() override;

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

    bool HasFiles() const override { return bll_.RowCount() > 0; }

    // IImgListItemClickListener
    void OnOpenFileDir(const std::string& path) override;
    bool OnRemoveItem(const std::string& path) override;
    void OnItemAction(const std::string& path, int action) override;

    // The batch button: starts the list, or cancels the running batch.
    void OnConvert();
    // The clear button.
    void OnEmpty();
    // A row button of the list, by row.
    void OnRowButton(int row, CiListDelegate::Button button);
    // Redraws the overall progress line and the list.
    void UpdateProgress();

    CiBllMain& Bll() { return bll_; }
    CiAdapterList* Model() const { return model_; }
    bool Converting() const { return bll_.IsRunning(); }

    // Read by the loading worker.
    std::atomic<bool> uiInitialized{false};

private:
    class View;
    class Sink;

    void SetUpControls();
    void SetUpList();
    void SetUpIntake();
    void SetUpHelpLinks();
    void AddFiles();
    void AddFolder();
    void PostLoad(std::vector<std::string> paths);
    void BrowseOutputDir();
    void ShowRefusal(const CiStartResult& result);
    void SetConvertText(const char* text);
    void OnBatchEnded(const CiBatchEnd& end);
    void RevealFirstResult();

    CiBllMain& bll_;
    std::unique_ptr<View> view_;
    std::shared_ptr<Sink> sink_;
    CiSettingsColumn settings_;
    CiAdapterList* model_ = nullptr;
    QAbstractButton* convert_ = nullptr;
    QProgressBar* total_ = nullptr;
    QLabel* totalText_ = nullptr;
};

// Registers the panel for module 1 with the module manager.
void RegisterImagePart();

} // namespace pictavo
