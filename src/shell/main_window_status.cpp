// The main window's status-bar widgets.

#include "shell/app_context.h"
#include "shell/status_indicators_widget.h"
#include "shell/status_progress_widget.h"
#include "shell/ui_main_window.h"

#include <QGraphicsScene>
#include <QStackedWidget>
#include <QStatusBar>

void MainWindow::_add_status_widgets()
{
    // The window is the parent and permanent widgets sit at the right end of the bar, where
    // temporary messages do not cover them. Stretch 0 gives them no extra width.
    status_indicators = new StatusIndicatorsWidget(this);
    statusBar()->addPermanentWidget(status_indicators, 0);
    status_progress = new StatusProgressWidget(this);
    statusBar()->addPermanentWidget(status_progress, 0);
    // Hidden after being added, so the bar starts with the indicators alone.
    status_progress->hide();
    // The selection count follows the annotation scene whichever tab is shown.
    if (context->scene)
        connect(context->scene, &QGraphicsScene::selectionChanged, this, &MainWindow::update_undo_redo_actions);
}

int MainWindow::_annotation_selection_count() const
{
    // Zero when there is no scene; the cast narrows Qt's wider size type to int.
    return context->scene ? int(context->scene->selectedItems().size()) : 0;
}

void MainWindow::canvas_cursor_position_changed(const QPointF &scene_pos)
{
    // Positions reported while there are no indicators are dropped.
    if (status_indicators)
        status_indicators->set_cursor_position(scene_pos.x(), scene_pos.y());
}

void MainWindow::canvas_zoom_changed(double percent)
{
    if (status_indicators)
        status_indicators->set_zoom(percent);
}
