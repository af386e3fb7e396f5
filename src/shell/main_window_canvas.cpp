// What the main window does with presses of the annotation canvas that no tool receives.

#include "annotator/annotator_tab.h"
#include "annotator/items/annotator_plomb_item.h"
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
