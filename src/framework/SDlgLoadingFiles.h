#pragma once
// The modal loading dialog: runs a panel's LoadFiles on a worker thread and shows the name,
// the index and the progress every 50 ms. Closing it cancels the run and waits for the worker.
#include "ui/dialogs/SDlgBase.h"
#include "framework/FileListLoading.h"

#include <QTimer>

#include <functional>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;

namespace pictavo {

class SDlgLoadingFiles : public SDlgBase {
    Q_OBJECT

public:
    static constexpr int kTickMs = 50;

    // `afterLoad` runs on the worker once LoadFiles has returned (it posts the done message).
    SDlgLoadingFiles(std::vector<std::string> paths, int code, ILoadingFilePart* part,
                     std::function<void()> afterLoad);
    ~SDlgLoadingFiles() override;

    int DoModal(QWidget* parent) override;
    using SDlgBase::DoModal;
    // Ends the dialog: stops the timer, cancels the run and joins the worker.
    void EndDialog(int code) override;
    // One timer step: copies the part's progress into the controls.
    void Tick();

    bool Running() const { return running_; }
    int Code() const { return code_; }
    int Position() const;

private:
    void Start();
    void StopWorker();

    std::vector<std::string> paths_;
    int code_;
    ILoadingFilePart* part_;
    std::function<void()> afterLoad_;
    std::thread worker_;
    bool running_ = false;
    QTimer timer_;
    QLabel* name_ = nullptr;
    QLabel* index_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace pictavo
