#pragma once
// The program's main window: caption bar, module page with one panel per module, hidden home
// page, bottom bar, busy mask, hand-over of files from the command line and from later
// instances, and the close question.
#include "app/HandOffInbox.h"
#include "framework/ModulePart.h"
#include "ui/DropTarget.h"
#include "ui/dialogs/SDlgBaseWnd.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace pictavo {

class CDropTarget;
class CHandOffServer;
class CHomeCards;
class ModuleManager;
class SDlgMoDal;
class SPartBottom;
class SPartCaption;
class SplashLink;

class SDlgMain : public SDlgBaseWnd, public IFileDropHandler {
    Q_OBJECT

public:
    static constexpr int kShadowMargin = 7;
    static constexpr int kCornerRadius = 8;

    // The process's main window, or null before Create.
    static SDlgMain* Instance();
    // Creates and initialises the main window. Two or more arguments become the hand-off
    // list and the window starts minimised. `splash` may be null; `socketPath` empty: no
    // hand-over server.
    static SDlgMain* Create(const std::vector<std::string>& args, SplashLink* splash,
                            const std::string& socketPath);
    static void Destroy();

    ~SDlgMain() override;

    // Makes the module current and selects its button and page (refusals: see the code).
    bool SwitchModule(int code, LPARAM parameter);
    // The hidden button 1000: leaves the current module for the home page.
    bool GoHome();
    // Reads the waiting hand-off (module key and hand-off file), brings the window forward
    // and posts WM_LOAD_FILES with the accepted paths.
    void ProcessHandOff();
    // The close question, the temp clean-up, and the close when the panel agrees.
    void OnClose();
    // Opens the general-settings dialog (command 14).
    void OpenGeneralSettings();

    ModuleManager* Manager() const { return manager_.get(); }
    SPartCaption* Caption() const { return caption_.get(); }
    SDlgMoDal* BusyMask() const { return busyMask_; }
    int BusyCount() const { return busyCount_; }
    int CurrentButtonCode() const { return currentButtonCode_; }
    QStackedWidget* HomeTab() const { return tabHome_; }
    QStackedWidget* ModuleTab() const { return tabModule_; }
    bool Destroyed() const { return destroyed_; }

    std::vector<std::string> HandOffList() const { return inbox_.List(); }
    void SetHandOffList(std::vector<std::string> list) { inbox_.SetList(std::move(list)); }

    // Takes the paths of WM_LOAD_FILES for a module that has a panel (the loading step).
    std::function<void(std::vector<std::string> paths, int code)> loadFilesHandler;

    std::atomic<bool> readyFlag{false};
    bool forcedClose = false;
    bool initialised = false;

    // IFileDropHandler, for drops on the home page's cards.
    bool OnDropFiles(const std::vector<std::string>* files) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

protected:
    SDlgMain(const std::vector<std::string>& args, SplashLink* splash, const std::string& socketPath);
    LRESULT OnMessage(Message& msg, bool& handled) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Initialise();
    void ConnectControls();
    void OnControlClicked(QObject* control);
    void OnLoadFiles(Message& msg);
    void OnHandOffFrame(const std::u16string& payload);
    void SyncMaxButtons();
    void SetButtonChecked(QAbstractButton* button, bool checked);

    SplashLink* splash_;
    std::string socketPath_;
    SCtrlPart* captionHost_ = nullptr;
    SCtrlPart* bottomHost_ = nullptr;
    std::unique_ptr<SPartCaption> caption_;
    std::unique_ptr<SPartBottom> bottom_;
    std::unique_ptr<ModuleManager> manager_;
    SDlgMoDal* busyMask_ = nullptr;
    int busyCount_ = 0;
    int currentButtonCode_ = 1;
    QStackedWidget* tabHome_ = nullptr;
    QStackedWidget* tabModule_ = nullptr;
    CDropTarget* dropTarget_ = nullptr;
    CHomeCards* homeCards_ = nullptr;  // owned by its box
    std::unique_ptr<CHandOffServer> server_;
    CHandOffInbox inbox_;
    std::optional<std::string> pendingFront_; // a bring-to-front asked for before ready
    bool destroyed_ = false;
    bool closing_ = false;
    bool syncingButtons_ = false;
};

} // namespace pictavo
