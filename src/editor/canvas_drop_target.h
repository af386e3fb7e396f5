#pragma once

#include <QString>

class QMimeData;
class QWidget;
class CanvasHost;

// What a canvas does with what is dragged onto it: a picture, or the first image file a list of
// URLs names, goes to the canvas window's CanvasHost to become the project's background. A file
// is handed over by its path, unread: the host decodes it as it decodes a chosen photo, and
// tells why when it cannot. Both canvases take drops the same way. Interface thread only.
class CanvasDropTarget
{
public:
    // `canvas` gives the window whose host takes the picture; it outlives the target.
    explicit CanvasDropTarget(QWidget *canvas);

    // The image files a drop of URLs may load, by lower-case suffix.
    static bool is_droppable_image_path(const QString &path);
    // Whether a drag carries what a drop may take (a picture or URLs): the drag is welcome then.
    static bool welcomes(const QMimeData *data);
    // Takes the drop: true when it was taken (a picture or a file handed to the host, which
    // dealt with it); false leaves the drop to Qt.
    bool take(const QMimeData *data);

private:
    CanvasHost *host() const;

    QWidget *canvas_;
};
