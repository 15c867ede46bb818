#pragma once
// Makes widgets accept file drops and report them to one IFileDropHandler.
#include <QObject>

class QWidget;

namespace pictavo {

class IFileDropHandler;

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
