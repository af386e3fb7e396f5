#pragma once

#include "foundation/error_classification.h"
#include "project/export_scene_data.h"
#include "project/image_adjustment_settings.h"
#include "project/image_source.h"
#include "project/project_state.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

using ImageAdjustmentsCallback = std::function<void(const ImageAdjustmentSettings &)>;
using ExportSceneDataCallback = std::function<void(const ExportSceneData &)>;

Q_DECLARE_METATYPE(PlanObjectList)
Q_DECLARE_METATYPE(ImageAdjustmentsCallback)
Q_DECLARE_METATYPE(ExportSceneDataCallback)

// The signals by which the project side (ProjectManager and the persistence flows that
// work for it) reaches the interface: it never calls a window, panel or scene itself.
// Every emission happens on the interface thread and every connection must be direct:
// a request's receiver calls the callback, or emits the answer, before the emission
// returns. Paths are empty texts when there is none.
class ProjectSignals : public QObject
{
    Q_OBJECT

public:
    explicit ProjectSignals(QObject *parent = nullptr);

signals:
    // Last signal of a load. image is empty when the project has no background.
    void project_loaded(const QString &path, const ImageSource &image);
    void project_saved(const QString &path);
    void project_created();
    void project_state_changed(bool saved);
    void scene_needs_rebuild();
    void window_title_needs_update();
    void image_adjustments_changed(const ImageAdjustmentSettings &settings);
    void history_needs_clear();
    void plan_history_needs_clear();
    void image_panel_needs_reset();
    // With an empty list the plan tab takes the project's plan_objects.
    void plan_tab_needs_sync(const PlanObjectList &plan_objects);
    void plan_tab_path_changed(const QString &path);
    void plan_tab_saved_state_changed(bool saved);
    void layer_manager_needs_populate();
    void welcome_message_needs_update();
    void autosave_needs_mark_clean();
    void scene_visibility_needs_update();
    void background_image_needs_display(const ImageSource &image);
    void ui_manager_needs_cleanup();
    void view_manager_needs_cleanup();
    void toast_warning(const QString &text);
    void toast_success(const QString &text);
    void toast_info(const QString &text);
    // The receiver stores the interface's current adjustments as the project's and
    // calls back with them.
    void request_image_adjustments(const ImageAdjustmentsCallback &callback);
    // Answered by background_image_check_result.
    void request_background_image_check();
    void background_image_check_result(bool has_background);
    // operation: the French phrase that follows "lors de"; title: the box title.
    void request_error_display(const UserError &error, const QString &operation, const QString &title);
    void request_export_scene_data(const ExportSceneDataCallback &callback);
};

// Registers the argument types of the project signals under their names, for queued
// connections and QSignalSpy. Idempotent; ProjectSignals calls it when made.
void register_project_metatypes();
