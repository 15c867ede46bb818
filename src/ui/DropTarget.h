#pragma once
// Makes widgets accept file drops and report them to one IFileDropHandler.
#include <QObject>
#include <QPoint>

#include <string>
#include <vector>

class QWidget;

namespace pictavo {

// Receives drops of files on a window. `dropPoint` is the global position of the last drag
// event, set just before each call.
class IFileDropHandler {
public:
    virtual ~IFileDropHandler() = default;
    // The dropped local files (UTF-8 paths), or null when the drop carried no file list.
    virtual bool OnDropFiles(const std::vector<std::string>* files) = 0;
    virtual void OnDragEnter() = 0;
    virtual void OnDragLeave() = 0;

    QPoint dropPoint;
};

class CDropTarget : public QObject {
    Q_OBJECT

public:
    CDropTarget(IFileDropHandler& handler, QObject* parent = nullptr);
    // Accepts drops on `widget` (and its children).
    void Register(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IFileDropHandler& handler_;
};

} // namespace pictavo
