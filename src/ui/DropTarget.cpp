/*
 * Turns the drag and drop events of registered widgets into calls on one IFileDropHandler.
 * Register turns on drops and installs this object as the widget's event filter, so eventFilter
 * sees the widget's drag events. It accepts each drag as a link and stores the global drop point
 * in the handler's dropPoint before calling it. On a drop it passes on only the local files.
 */
#include "ui/DropTarget.h"


#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace pictavo {

CDropTarget::CDropTarget(IFileDropHandler& handler, QObject* parent) : QObject(parent), handler_(handler) {}

void CDropTarget::Register(QWidget* widget)
{
    if (!widget)
        return;
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool CDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        handler_.dropPoint = widget->mapToGlobal(e->position().toPoint());
        // Accepting the enter event is what makes Qt deliver the later move and drop events; the
        // link action marks the files as referred to, not moved or copied.
        e->setDropAction(Qt::LinkAction);
        e->accept();
        handler_.OnDragEnter();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        e->setDropAction(Qt::LinkAction);
        e->accept();
        return true;
    }
    case QEvent::DragLeave:
        handler_.OnDragLeave();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        handler_.dropPoint = widget->mapToGlobal(e->position().toPoint());
        const QMimeData* data = e->mimeData();
        if (!data || !data->hasUrls()) {
            handler_.OnDropFiles(nullptr);
        } else {
            std::vector<std::string> files;
            for (const QUrl& url : data->urls()) {
                // Non-local URLs are skipped, so a drop that holds only web links passes an empty
                // list rather than null.
                if (!url.isLocalFile())
                    continue;
                // encodeName gives the bytes that the file system uses for the name.
                const QByteArray name = QFile::encodeName(url.toLocalFile());
                files.emplace_back(name.constData(), static_cast<std::size_t>(name.size()));
            }
            handler_.OnDropFiles(&files);
        }
        e->setDropAction(Qt::LinkAction);
        e->accept();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace pictavo
