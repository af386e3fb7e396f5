#pragma once

#include "foundation/json.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class AppContext;
class BaseTool;
class MainWindow;
class QGraphicsItem;
class TabTransitionAnimation;

// Reconfigures the interface at each switch between the plan tab (0) and the annotation tab
// (1): page, history tab, docks, palettes, tools, keys and the plan overlay (the plan drawing
// laid under the annotations). Interface thread only.
class UIManager
{
public:
    explicit UIManager(AppContext *context);
    ~UIManager();
    UIManager(const UIManager &) = delete;
    UIManager &operator=(const UIManager &) = delete;

    // A switch asked for while one runs (from an event a dialog lets through) runs once the
    // current one has ended.
    void on_tab_changed(int index);
    void mark_plan_overlay_dirty();
    // Renders the plan into the overlay cache unless the cached one is still current. Runs no
    // event: it draws the plan records through items of its own.
    void _prepare_plan_overlay_for_annotator();
    // Renders the plan anew when it changed since the last rendering and lays it under the
    // photo (no overlay when the plan is empty).
    void lay_plan_under_annotations();
    // The annotation scene was rebuilt: with the annotation tab shown, the plan goes back under
    // the photo.
    void after_annotation_rebuild();
    // The plan tab's reference picture and its offset follow the annotation background (the
    // very picture shown, shared), whichever tab shows; an overlay already laid moves with them.
    void follow_background();
    // A project was opened or created: the plan view shows its photo at the next occasion.
    void note_new_project();
    // SHA-256 of the plan records, the plan sheet and the reference placement.
    QString _compute_plan_state_hash() const;
    Json _plan_state() const;

    struct PropertiesContext
    {
        QList<QGraphicsItem *> selection;
        std::optional<QString> tool_id;
    };
    // The shown tab's selection and tool, as the properties panel is chosen from.
    PropertiesContext current_properties_context() const;
    void update_properties_panel();

    // A new blank project (`window_closing` false) keeps what makes the shown tab follow the
    // user (the selection slot, the navigators); the window's close drops everything.
    void cleanup(bool window_closing = true);

    AppContext *context;
    MainWindow *main_win;
    QImage _plan_overlay_image;
    std::optional<QPointF> _plan_overlay_offset;
    // Why the last rendering of a non-empty plan failed, in French; empty when it did not.
    QString _plan_overlay_failure;
    bool _plan_overlay_needs_refresh = true;
    std::optional<QString> _plan_overlay_state_hash;
    // The plan state the cached image shows; kept when a mark drops the stored digest.
    std::optional<QString> _rendered_digest;
    std::unique_ptr<TabTransitionAnimation> transition_animator;
    int _previous_tab_index = -1;
    // How many overlay renderings were made; read by tests and diagnostics.
    int overlay_render_count = 0;

private:
    void _switch_to(int index);
    // No picture, and the reason kept for the export, which then refuses.
    void _note_overlay_failure(const QString &reason, const QString &detail = QString());
    void _enter_annotator_tab();
    void _enter_plan_tab();
    void _finish_tool(BaseTool *tool, const QString &warning_text);
    // Both navigators stop following their views (the plan one once it exists).
    void _disconnect_navigators();
    void _connect_annotation_selection();
    void _clear_overlay_cache();
    // The plan tab's reference shows the annotation background's picture; true when it changed.
    bool _sync_plan_reference();
    // Centres the plan view on the reference picture once after a new project, when both exist.
    void _centre_plan_view_if_due();
    bool _annotation_tab_shown() const;

    bool _switching = false;
    std::optional<int> _pending_index;
    // The cache key of the picture the plan's reference shows (0: none).
    qint64 _reference_picture_key = 0;
    bool _plan_view_awaits_centring = false;
};
