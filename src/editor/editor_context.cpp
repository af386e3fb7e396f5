/*
 * Works out the dialog parent and the photo's size anew at each call.
 */
#include "editor/editor_context.h"

#include "editor/editor_window.h"

#include <QGraphicsPixmapItem>

QWidget *EditorContext::editor_window_widget()
{
    EditorWindow *window = editor_window();
    return window ? window->tool_owner_widget() : nullptr;
}

QSizeF EditorContext::photo_size() const
{
    const QGraphicsPixmapItem *photo = background_image_item.get();
    // Measured in scene coordinates, so the item's own scale or rotation counts.
    return photo && photo->scene() ? photo->sceneBoundingRect().size() : QSizeF();
}
