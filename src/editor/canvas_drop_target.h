#pragma once

#include <QString>

class QMimeData;
class QWidget;
struct ReadFailure;

// What a canvas does with what is dragged onto it: a picture, or the first image file a list of
// URLs names, becomes the project's background through the canvas window's CanvasHost; an image
// file that does not decode is told in a box and the drop is taken. Both canvases take drops the
// same way. Interface thread only.
class CanvasDropTarget
{
public:
    // `canvas` parents the boxes and gives the window whose host takes the picture; it outlives
    // the target.
    explicit CanvasDropTarget(QWidget *canvas);

    // The image files a drop of URLs may load, by lower-case suffix.
    static bool is_droppable_image_path(const QString &path);
    // Whether a drag carries what a drop may take (a picture or URLs): the drag is welcome then.
    static bool welcomes(const QMimeData *data);
    // Takes the drop: true when it was taken (a picture handed to the host, or a file that does
    // not decode, told to the user); false leaves the drop to Qt.
    bool take(const QMimeData *data);

private:
    // The one box of a dropped file that is no readable picture, with its reason.
    void report_unreadable_drop(const QString &path, const ReadFailure &failure);

    QWidget *canvas_;
};
