/*
 * Shows file loading that runs on a worker thread. DoModal calls Start before the base modal loop.
 * Start seeds the part's counters, the progress bar and the taskbar, then starts the timer and the
 * worker. Tick copies the counters that the worker advances into the controls. EndDialog and the
 * destructor both cancel and join the worker through StopWorker.
 */
#include "framework/SDlgLoadingFiles.h"

#include "ui/TaskbarProgress.h"
#include "ui/UiText.h"

#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>

#include <algorithm>
#include <filesystem>

namespace pictavo {
namespace {

// Only the last component is kept: "/a/b/c.jpg" gives "c.jpg", and a path ending in "/" gives "".
std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

SDlgLoadingFiles::SDlgLoadingFiles(std::vector<std::string> paths, int code, ILoadingFilePart* part,
                                   std::function<void()> afterLoad)
    : SDlgBase(QStringLiteral("LAYOUT:XML_LOADINGFILES")), paths_(std::move(paths)), code_(code), part_(part),
      afterLoad_(std::move(afterLoad))
{
    name_ = Find<QLabel>("labelCurrentFileName");
    index_ = Find<QLabel>("labelCurrentFileIndex");
    progress_ = Find<QProgressBar>("proProgress");
    ConnectCloseButtons();
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &SDlgLoadingFiles::Tick);
    NameForAccessibility(this);
}

SDlgLoadingFiles::~SDlgLoadingFiles()
{
    StopWorker();
}

int SDlgLoadingFiles::DoModal(QWidget* parent)
{
    Start();
    return SDlgBase::DoModal(parent);
}

// With no paths the range is 0..0 and the name is empty. The taskbar maximum is kept at least 1.
void SDlgLoadingFiles::Start()
{
    const int total = static_cast<int>(paths_.size());
    if (progress_) {
        progress_->setRange(0, total);
        progress_->setValue(0);
    }
    part_->SetCurrentName(paths_.empty() ? std::string() : FileNameOf(paths_.front()));
    part_->currentIndex = 0;
    part_->totalCount = total;
    part_->loadedCount = 0;
    TaskbarProgress::Instance().SetProgress(0, static_cast<quint64>(std::max(total, 1)));
    Tick();
    timer_.start();
    // The paths are copied into the thread, but the thread still uses `this` for part_ and
    // afterLoad_. The dialog therefore must outlive the worker, which the join in StopWorker
    // ensures.
    worker_ = std::thread([this, paths = paths_] {
        part_->LoadFiles(paths);
        if (afterLoad_)
            afterLoad_();
    });
    running_ = true;
}

// The index shown is 1-based: currentIndex 2 of 5 reads "3/5". The taskbar gets loaded clamped to
// at least 0 and total to at least 1.
void SDlgLoadingFiles::Tick()
{
    const int total = part_->totalCount;
    const int loaded = part_->loadedCount;
    if (name_)
        name_->setText(FromUtf8(part_->CurrentName()));
    if (index_)
        index_->setText(QStringLiteral("%1/%2").arg(part_->currentIndex + 1).arg(total));
    if (progress_)
        progress_->setValue(loaded);
    // The launcher shows the loading too; reaching the total clears it.
    TaskbarProgress::Instance().SetProgress(static_cast<quint64>(std::max(loaded, 0)),
                                            static_cast<quint64>(std::max(total, 1)));
    if (loaded >= total) {
        TaskbarProgress::Instance().SetState(TaskbarProgress::NoProgress);
        timer_.stop();
    }
}

// Reads the progress bar, or 0 without one. EndDialog resets the bar to 0.
int SDlgLoadingFiles::Position() const
{
    return progress_ ? progress_->value() : 0;
}

// Does nothing when no thread runs or it was already joined. Raises cancelRequested and wakes
// anything waiting on it, joins, then lowers the flag so the part can run again.
void SDlgLoadingFiles::StopWorker()
{
    if (!worker_.joinable())
        return;
    part_->cancelRequested = 1;
    part_->cancelRequested.notify_all();
    worker_.join();
    part_->cancelRequested = 0;
}

// The timer stops before the join, so no Tick runs while the worker is being waited for.
void SDlgLoadingFiles::EndDialog(int code)
{
    running_ = false;
    timer_.stop();
    TaskbarProgress::Instance().SetState(TaskbarProgress::NoProgress);
    StopWorker();
    if (progress_)
        progress_->setValue(0);
    SDlgBase::EndDialog(code);
}

} // namespace pictavo
