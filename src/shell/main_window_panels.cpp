// What the property panels' keys reach of the window.
#include "shell/ui_main_window.h"

#include "annotator/annotator_tab.h"
#include "panels/image_adjustment_panel.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tab_event_handler.h"

#include <QAction>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTabBar>

// Without a tab bar the answer is -1, the value QTabBar itself gives when it has no current tab,
// so callers have one case to handle.
int MainWindow::shown_tab_index() const
{
    return tab_bar ? tab_bar->currentIndex() : -1;
}

// A missing tab or scene counts as no selection.
bool MainWindow::plan_has_selection() const
{
    return plan_drawer_tab_widget && plan_drawer_tab_widget->plan_scene
        && !plan_drawer_tab_widget->plan_scene->selectedItems().isEmpty();
}

void MainWindow::plan_handle_key_press(QKeyEvent *event)
{
    if (plan_drawer_tab_widget)
        plan_drawer_tab_widget->event_handler->handle_key_press(event);
}

void MainWindow::annotation_delete_selected_items()
{
    if (annotator_tab_widget)
        annotator_tab_widget->delete_selected_items();
}

void MainWindow::focus_annotation_canvas()
{
    // Takes the keyboard from the panel that had it, so the next keys go to the canvas.
    if (canvas_view)
        canvas_view->setFocus(Qt::OtherFocusReason);
}

QList<QKeySequence> MainWindow::history_keys() const
{
    // The per-tab rule leaves keys only on the shown tab's pair; the alternative redo keeps its own.
    QList<QKeySequence> keys;
    // The keys come out in this order. With the plan tab shown, that is the plan pair's keys, then
    // those of the alternative redo.
    for (const char *id : { "plan_undo", "plan_redo", "ann_undo", "ann_redo", "ann_redo_alt" }) {
        const QAction *action = actions.value(QString::fromLatin1(id));
        if (!action)
            continue;
        // An action can hold several key sequences; empty ones are left out.
        for (const QKeySequence &key : action->shortcuts()) {
            if (!key.isEmpty())
                keys << key;
        }
    }
    return keys;
}
