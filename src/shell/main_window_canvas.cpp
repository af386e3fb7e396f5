// What the main window does with what the canvases hand it: presses of the annotation canvas
// that no tool receives, and images or image files dropped on either canvas.

#include "annotator/annotator_tab.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/view_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

bool MainWindow::canvas_right_press_on_items(const QList<QGraphicsItem *> &items)
{
    if (!annotator_tab_widget)
        return false;
    for (QGraphicsItem *item : items) {
        if (dynamic_cast<PlombItem *>(item)) {
            annotator_tab_widget->next_plomb_letter_override = QStringLiteral("A");
            return true;
        }
    }
    return false;
}

bool MainWindow::canvas_image_dropped(const QImage &image)
{
    return context && context->view_manager && context->view_manager->replace_background_from_image(image);
}

bool MainWindow::canvas_image_file_dropped(const QString &path)
{
    if (!context || !context->view_manager)
        return false;
    // Replaced, refused with its box, or kept by the user: the drop is dealt with.
    context->view_manager->replace_background_from_file(path);
    return true;
}
