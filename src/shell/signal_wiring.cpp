/*
 * Connects the signals of panels, layer list and tabs to the tabs, the canvas view and the main
 * window in one pass. Panel edits, buttons and requests go to the tab they belong to, while a
 * tab's change of selection or tool goes back through update_properties to refresh the properties
 * panel. The pointers are read during the call, so a widget created afterwards stays unconnected.
 * Run it once per window, after the interface is built: Qt does not merge repeated connections,
 * and a second call would deliver each edit twice.
 */
#include "shell/signal_wiring.h"

#include "annotator/annotator_tab.h"
#include "annotator/tools/create_highlight_tool.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "panels/bulk_properties_panel.h"
#include "panels/door_properties_panel.h"
#include "panels/furniture_properties_panel.h"
#include "panels/highlight_properties_panel.h"
#include "panels/logo_properties_panel.h"
#include "panels/multi_select_panel.h"
#include "panels/plan_text_properties_panel.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/room_properties_panel.h"
#include "panels/shape_properties_panel.h"
#include "panels/stairs_properties_panel.h"
#include "panels/text_properties_panel.h"
#include "panels/wall_properties_panel.h"
#include "panels/zone_properties_panel.h"
#include "panels/zpso_properties_panel.h"
#include "plan/plan_drawer_tab.h"
#include "shell/app_context.h"
#include "shell/layer_manager_widget.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"

#include <QList>
#include <QPointer>
#include <QPushButton>

// Each signal gets exactly one receiver here, so an edit reaches its tab once. The panels'
// property_changed stays unconnected but for the bulk panel's: property_value_changed carries
// every other edit. A panel missing from the dock (a bare test window) is null and skipped.
void connect_all_signals(MainWindow *main_win)
{
    // A plain pointer, captured by value in update_properties: the context object itself must last
    // as long as a signal can reach that lambda.
    AppContext *context = main_win->context.get();
    AnnotatorTab *annotator = main_win->annotator_tab_widget;
    PlanDrawerTab *plan = main_win->plan_drawer_tab_widget;
    PropertiesManager *properties = main_win->properties_manager;
    // Either tab's selection or tool picks the properties panel; the UI manager is reached at
    // each call, so a context torn down first leaves nothing dangling.
    const auto update_properties = [context] {
        if (context->ui_manager)
            context->ui_manager->update_properties_panel();
    };

    // main_win is the lambda's receiver object, so the connection ends with the window or with the
    // tab, whichever goes first.
    if (annotator)
        QObject::connect(annotator, &AnnotatorTab::selection_or_tool_changed, main_win, update_properties);
    // A change of the layers concerns what the scene shows and goes to the main window; the active
    // layer goes straight to the canvas view, which is tested separately because it may be missing
    // on its own.
    if (LayerManagerWidget *layers = main_win->annotator_layer_manager) {
        QObject::connect(layers, &LayerManagerWidget::layers_changed, main_win, &MainWindow::update_scene_visibility);
        if (main_win->canvas_view)
            QObject::connect(layers, &LayerManagerWidget::active_layer_changed, main_win->canvas_view,
                &InteractiveGraphicsView::setActiveLayerText);
    }

    if (annotator && properties) {
        // The bulk panel reports to on_property_changed, a different slot from the
        // on_property_value_changed that the panels below use.
        if (BulkPropertiesPanel *bulk = properties->bulk_edit_panel)
            QObject::connect(
                bulk, &BulkPropertiesPanel::property_changed, annotator, &AnnotatorTab::on_property_changed);
        if (MultiSelectPanel *multi = properties->multi_panel)
            QObject::connect(
                multi, &MultiSelectPanel::scale_changed, annotator, &AnnotatorTab::on_scale_slider_released);
        // Edits and deletion take separate routes: a delete request ends in delete_selected_items,
        // the slot shared with the zone and ZPSO panels.
        if (ProbePropertiesPanel *probe = properties->probe_panel) {
            QObject::connect(probe, &ProbePropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
            QObject::connect(
                probe, &ProbePropertiesPanel::delete_requested, annotator, &AnnotatorTab::delete_selected_items);
        }
        // The text panel's colour requests are the properties manager's own.
        if (TextPropertiesPanel *text = properties->text_panel)
            QObject::connect(text, &TextPropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
        if (LogoPropertiesPanel *logo = properties->logo_panel) {
            QObject::connect(logo, &LogoPropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
            QObject::connect(
                logo, &LogoPropertiesPanel::replace_image_requested, annotator, &AnnotatorTab::on_replace_logo_image);
        }
        if (HighlightPropertiesPanel *highlight = properties->highlight_panel) {
            QObject::connect(highlight, &HighlightPropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
            QObject::connect(highlight, &HighlightPropertiesPanel::shape_mode_changed, annotator,
                &AnnotatorTab::on_highlight_shape_change);
            // The highlight tool draws with the values the panel shows, read at each preview.
            auto *highlight_tool = context->tool_manager
                ? dynamic_cast<CreateHighlightTool *>(context->tool_manager->tool(QStringLiteral("tool_highlight")))
                : nullptr;
            // A missing tool manager or a tool of another class gives null, and no source is set.
            // The tool keeps the function beyond this call, hence the QPointer: once the panel is
            // destroyed it reads as null, and the function returns nullopt instead of touching a
            // dead panel.
            if (highlight_tool)
                highlight_tool->set_style_source([panel = QPointer<HighlightPropertiesPanel>(highlight)] {
                    return panel ? std::optional<HighlightStyle>(panel->get_values()) : std::nullopt;
                });
        }
        if (ZonePropertiesPanel *zone = properties->zone_panel) {
            QObject::connect(zone, &ZonePropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
            QObject::connect(
                zone, &ZonePropertiesPanel::delete_requested, annotator, &AnnotatorTab::delete_selected_items);
        }
        if (ShapePropertiesPanel *shape = properties->shape_panel)
            QObject::connect(shape, &ShapePropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
        if (ZPSOPropertiesPanel *zpso = properties->zpso_panel) {
            QObject::connect(zpso, &ZPSOPropertiesPanel::property_value_changed, annotator,
                &AnnotatorTab::on_property_value_changed);
            QObject::connect(
                zpso, &ZPSOPropertiesPanel::delete_requested, annotator, &AnnotatorTab::delete_selected_items);
        }
        // The lambda takes no argument, so the button's checked flag is not passed on. With
        // annotator as receiver object, it is not called once the tab is destroyed.
        if (ShapePropertiesPanel *shape = properties->shape_panel)
            QObject::connect(shape->color_button, &QPushButton::clicked, annotator,
                [annotator] { annotator->change_selected_color(); });
    }

    // The same lambda as for the annotation tab: the UI manager is not told which tab sent the
    // signal.
    if (plan)
        QObject::connect(plan, &PlanDrawerTab::selection_or_tool_changed, main_win, update_properties);

    if (plan && properties) {
        // The edits first, in page order, then the buttons.
        const QList<BaseToolPanel *> plan_panels { properties->wall_panel, properties->door_panel,
            properties->furniture_panel, properties->plantext_panel, properties->stairs_panel, properties->room_panel };
        // The signal is reached through the BaseToolPanel pointer, so one connect serves all six
        // panels, and a further panel of this kind needs just a place in the list. Absent panels
        // stand in the list as null.
        for (BaseToolPanel *panel : plan_panels) {
            if (panel)
                QObject::connect(
                    panel, &BaseToolPanel::property_value_changed, plan, &PlanDrawerTab::on_property_value_changed);
        }
        // Takes the button, not the panel, so panels of different classes can share it. Their
        // colour buttons all lead to one slot, and the connection passes no panel along.
        const auto connect_color = [plan](QPushButton *button) {
            if (button)
                QObject::connect(button, &QPushButton::clicked, plan, &PlanDrawerTab::change_item_color);
        };
        if (WallPropertiesPanel *wall = properties->wall_panel)
            connect_color(wall->color_button);
        // Mirroring has one slot per direction and is wired for the door panel alone.
        if (DoorPropertiesPanel *door = properties->door_panel) {
            connect_color(door->color_button);
            QObject::connect(
                door->h_mirror_button, &QPushButton::clicked, plan, &PlanDrawerTab::on_horizontal_mirror_door);
            QObject::connect(
                door->v_mirror_button, &QPushButton::clicked, plan, &PlanDrawerTab::on_vertical_mirror_door);
        }
        if (FurniturePropertiesPanel *furniture = properties->furniture_panel)
            connect_color(furniture->color_button);
        if (PlanTextPropertiesPanel *plantext = properties->plantext_panel)
            connect_color(plantext->color_button);
        if (StairsPropertiesPanel *stairs = properties->stairs_panel)
            connect_color(stairs->color_button);
        if (RoomPropertiesPanel *room = properties->room_panel)
            connect_color(room->color_button);
    }
}
