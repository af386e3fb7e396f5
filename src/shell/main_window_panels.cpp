// What the property panels' keys reach of the window.
#include "shell/ui_main_window.h"

#include "annotator/annotator_tab.h"
#include "panels/image_adjustment_panel.h"

#include <QDockWidget>
#include <QGraphicsView>
#include <QTabBar>

int MainWindow::shown_tab_index() const
{
    return tab_bar ? tab_bar->currentIndex() : -1;
}

bool MainWindow::plan_has_selection() const
{
    // The plan scene's selection, once the plan tab exists.
    return false;
}

void MainWindow::plan_handle_key_press(QKeyEvent *)
{
    // The plan tab's event handler's handle_key_press, once the plan tab exists.
}

void MainWindow::annotation_delete_selected_items()
{
    if (annotator_tab_widget)
        annotator_tab_widget->delete_selected_items();
}

void MainWindow::focus_annotation_canvas()
{
    if (canvas_view)
        canvas_view->setFocus(Qt::OtherFocusReason);
}
