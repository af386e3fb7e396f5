#include "shell/signal_wiring.h"

#include "annotator/annotator_tab.h"
#include "annotator/canvas_view.h"
#include "plan/plan_drawer_tab.h"
#include "shell/app_context.h"
#include "shell/layer_manager_widget.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"

void connect_all_signals(MainWindow *main_win)
{
    AppContext *context = main_win->context.get();
    // Either tab's selection or tool picks the properties panel; the manager is reached at each
    // call, so a context torn down first leaves nothing dangling.
    const auto update_properties = [context] {
        if (context->ui_manager)
            context->ui_manager->update_properties_panel();
    };
    if (main_win->annotator_tab_widget)
        QObject::connect(
            main_win->annotator_tab_widget, &AnnotatorTab::selection_or_tool_changed, main_win, update_properties);
    if (LayerManagerWidget *layers = main_win->annotator_layer_manager) {
        QObject::connect(layers, &LayerManagerWidget::layers_changed, main_win, &MainWindow::update_scene_visibility);
        if (main_win->canvas_view)
            QObject::connect(layers, &LayerManagerWidget::active_layer_changed, main_win->canvas_view,
                &InteractiveGraphicsView::setActiveLayerText);
    }
    if (main_win->plan_drawer_tab_widget)
        QObject::connect(
            main_win->plan_drawer_tab_widget, &PlanDrawerTab::selection_or_tool_changed, main_win, update_properties);
}
