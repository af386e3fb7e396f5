/*
 * Switches the window between the plan page (index 0) and the annotation page (index 1), and keeps
 * a picture of the plan lying under the annotations. A switch shows the page, disconnects both
 * navigators, ends the tool of the tab being left, then fills docks, menus and the properties
 * panel for the tab entered. The photo travels the other way: the plan gets the annotation
 * background as its reference picture. The plan picture is cached behind a SHA-256 digest of the
 * plan's state, so it is drawn again when that state changes and not at each switch. The photo
 * must be synchronised before the overlay is placed, since the overlay's offset is measured from
 * it.
 */
#include "shell/ui_manager.h"

#include "annotator/annotator_tab.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/logger.h"
#include "foundation/tab_type.h"
#include "foundation/unified_history_manager.h"
#include "panels/properties_manager.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"
#include "shell/layer_manager_widget.h"
#include "shell/navigator_view.h"
#include "shell/plan_overlay_renderer.h"
#include "shell/tab_transition_animation.h"
#include "shell/ui_main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCryptographicHash>
#include <QDockWidget>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace ui_manager_detail {

QString what_of(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Calls one tool operation; its failure is noted and the next operation still runs.
template <typename F> void safe_call(F &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Erreur dans _safe_call: %1").arg(what_of(e)));
    } catch (...) {
        logger().debug(QStringLiteral("Erreur dans _safe_call: erreur inconnue"));
    }
}

} // namespace ui_manager_detail

using namespace ui_manager_detail;

// The window is read from the context once, here, so the context must already know it. With a null
// context the window stays null, which the methods below treat as nothing to do.
UIManager::UIManager(AppContext *app_context)
    : context(app_context)
    , main_win(app_context ? app_context->main_win : nullptr)
{ }

UIManager::~UIManager() = default;

// Runs one switch at a time. Requests that arrive meanwhile overwrite one another, so the last one
// wins: if 0 and then 1 arrive while 1 is being entered, the loop finds 1 pending, sees the tab
// bar already on 1 and stops.
void UIManager::on_tab_changed(int index)
{
    if (_switching) {
        // Asked for from inside a switch (an event run by the overlay's processing): the
        // newest request runs as soon as the current switch is over.
        _pending_index = index;
        return;
    }
    _switching = true;
    std::optional<int> next = index;
    while (next) {
        const int current = *next;
        // Emptied before the switch starts, so whatever is found afterwards was asked for during
        // this very switch.
        _pending_index.reset();
        // A failed switch is logged and the loop goes on, so a pending request still runs and the
        // guard is released at the end.
        try {
            _switch_to(current);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Erreur lors du changement d'onglet: %1").arg(what_of(e)));
        }
        next = _pending_index;
        // A request for the tab just entered needs nothing more.
        if (next && *next == current && main_win && main_win->tab_bar && main_win->tab_bar->currentIndex() == current)
            next.reset();
    }
    _switching = false;
}

// The order matters: the page is shown and both navigators are disconnected before the entered tab
// connects its own, and the undo keys and properties panel come last because they depend on the
// tab now shown.
void UIManager::_switch_to(int index)
{
    if (!main_win || !main_win->view_stack)
        return;
    MainWindow *w = main_win;
    if (!transition_animator)
        transition_animator = std::make_unique<TabTransitionAnimation>(w->view_stack);
    // A fade needs a page to leave: from 0 to 1 it is animated, while the first switch after a
    // cleanup (previous index -1) or a repeat of the same index sets the page directly.
    if (_previous_tab_index >= 0 && _previous_tab_index != index)
        transition_animator->animate_fade(_previous_tab_index, index);
    else
        w->view_stack->setCurrentIndex(index);
    // Recorded before the tab is entered, so if entering fails the next fade still starts from the
    // page really on screen.
    _previous_tab_index = index;

    // An index that maps to no tab type leaves the history's current tab as it was.
    if (const auto tab = tab_type_from_index(index))
        context->unified_history_manager->set_current_tab(*tab);
    _disconnect_navigators();
    const bool annotation = index == 1;
    if (w->image_menu)
        w->image_menu->menuAction()->setVisible(annotation);
    if (!annotation && w->adjustment_dock)
        w->adjustment_dock->hide();
    if (w->left_tabs_widget) {
        // The pages belong to the window; they are only taken out.
        while (w->left_tabs_widget->count() > 0)
            w->left_tabs_widget->removeTab(0);
    }
    if (w->toggle_gestion_action)
        w->toggle_gestion_action->setVisible(annotation);

    if (annotation)
        _enter_annotator_tab();
    else if (index == 0)
        _enter_plan_tab();

    if (w->ann_edit_menu)
        w->ann_edit_menu->menuAction()->setVisible(annotation);
    if (w->plan_edit_menu)
        w->plan_edit_menu->menuAction()->setVisible(index == 0);
    w->update_unified_undo_redo_actions();
    update_properties_panel();
}

void UIManager::_disconnect_navigators()
{
    if (!main_win)
        return;
    for (NavigatorView *navigator : { main_win->annotator_navigator_view, main_win->plan_navigator_view }) {
        if (navigator)
            navigator->disconnect_signals();
    }
}

// Finalizing comes before deactivating, and each is guarded separately: a tool whose finalizing
// throws is still deactivated. A null tool is accepted, as when none is active.
void UIManager::_finish_tool(BaseTool *tool, const QString &warning_text)
{
    if (!tool)
        return;
    try {
        safe_call([tool] { tool->finalize_drawing(); });
        safe_call([tool] { tool->deactivate(); });
    } catch (const std::exception &e) {
        logger().warning(warning_text.arg(what_of(e)));
    }
}

// The plan's tool is ended first, because the overlay laid while the scene is brought up to date
// is drawn from the plan's records. The annotation tool is activated once the scene is ready.
void UIManager::_enter_annotator_tab()
{
    MainWindow *w = main_win;
    PlanDrawerTab *plan = w->plan_drawer_tab_widget;
    if (plan && plan->tool_manager)
        _finish_tool(plan->tool_manager->get_active_tool(),
            QStringLiteral("Erreur lors de la désactivation de l'outil plan: %1"));

    // Nothing changes the annotation records while the plan tab shows, so the scene is mostly
    // kept as it was; the plan goes back under the photo once it is up to date
    // (after_annotation_rebuild). A switch asked for from an event that a dialog of a rebuild let
    // through waits for this one; the window may also have lost its pages meanwhile.
    if (context->view_manager)
        context->view_manager->bring_scene_up_to_date();
    if (!main_win || !main_win->view_stack)
        return;
    w->update_scene_visibility();
    if (context->tool_manager) {
        if (BaseTool *tool = context->tool_manager->get_active_tool())
            tool->activate();
    }
    try {
        w->update_welcome_message();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Erreur dans _safe_call: %1").arg(what_of(e)));
    }
    _connect_annotation_selection();
    if (NavigatorView *navigator = w->annotator_navigator_view) {
        navigator->connect_signals();
        navigator->update_navigator();
        if (w->left_tabs_widget)
            w->left_tabs_widget->addTab(navigator, QStringLiteral("Navigateur"));
    }
    if (w->left_tabs_widget && w->annotator_layer_manager)
        w->left_tabs_widget->addTab(w->annotator_layer_manager, QStringLiteral("Calques"));
    if (w->tools_dock && w->annotator_tab_widget)
        w->tools_dock->set_content_widget(w->annotator_tab_widget->get_tools_widget());
    if (w->annotator_layer_manager)
        w->annotator_layer_manager->populate_layers();
    if (w->properties_dock)
        w->properties_dock->raise();
}

// Runs at each entry into the annotation tab, so the old connection is removed first. Qt would
// otherwise add another one each time, and after three entries a single selection change would
// call the slot three times.
void UIManager::_connect_annotation_selection()
{
    AnnotatorTab *tab = main_win->annotator_tab_widget;
    if (!tab || !context->scene)
        return;
    QObject::disconnect(
        context->scene, &QGraphicsScene::selectionChanged, tab, &AnnotatorTab::on_selection_changed_slot);
    QObject::connect(context->scene, &QGraphicsScene::selectionChanged, tab, &AnnotatorTab::on_selection_changed_slot);
}

// Takes the plan picture out of the annotation scene and ends the annotation tool before the plan
// scene is rebuilt.
void UIManager::_enter_plan_tab()
{
    MainWindow *w = main_win;
    if (context->view_manager)
        context->view_manager->clear_plan_overlay();
    if (context->tool_manager)
        _finish_tool(context->tool_manager->get_active_tool(),
            QStringLiteral("Erreur lors de la désactivation de l'outil annotateur: %1"));
    if (w->left_tab_dock)
        w->left_tab_dock->hide();
    // Built at the first entry that finds a plan view and then kept by the window, so later
    // entries just reconnect and refresh it.
    if (!w->plan_navigator_view && w->plan_drawer_tab_widget && w->plan_drawer_tab_widget->plan_view)
        w->plan_navigator_view = new NavigatorView(w->plan_drawer_tab_widget->plan_view, w);

    PlanDrawerTab *plan = w->plan_drawer_tab_widget;
    if (!plan)
        return;
    // The rebuild starts the plan tool afresh, keeps the reference picture and marks the
    // overlay for a new rendering.
    plan->sync_project_and_rebuild_scene();
    mark_plan_overlay_dirty();
    // The picture goes first because centring needs the reference item. A failure here costs the
    // reference background alone: the navigator and the tools dock are still set up below.
    try {
        _sync_plan_reference();
        _centre_plan_view_if_due();
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("Erreur lors de la restauration du fond de référence du plan: %1").arg(what_of(e)));
    }
    if (NavigatorView *navigator = w->plan_navigator_view) {
        navigator->connect_signals();
        navigator->update_navigator();
        if (w->left_tabs_widget)
            w->left_tabs_widget->addTab(navigator, QStringLiteral("Navigateur"));
    }
    if (w->tools_dock)
        w->tools_dock->set_content_widget(plan->get_tools_widget());
}

// Forces the next preparation to compare digests again, but keeps the picture and the digest it
// was drawn from, so an unchanged plan can reuse it.
void UIManager::mark_plan_overlay_dirty()
{
    _plan_overlay_needs_refresh = true;
    _plan_overlay_state_hash.reset();
}

// Gathers what the overlay's look and place depend on; a change left out of this state would not
// cause a new rendering. Null records are skipped, and without a plan tab the rectangle is empty
// and there is no reference.
Json UIManager::_plan_state() const
{
    Json state = Json::object();
    Json objects = Json::array();
    for (const auto &record : context->project_manager->plan_objects()) {
        if (!record)
            continue;
        Json entry = Json::object();
        entry["id"] = record->get_field("id");
        entry["type"] = std::string(record->kind_name());
        entry["data"] = record->to_json();
        objects.push_back(std::move(entry));
    }
    state["plan_objects"] = std::move(objects);
    const PlanDrawerTab *plan = main_win ? main_win->plan_drawer_tab_widget : nullptr;
    const QRectF rect = plan ? plan->plan_scene->sceneRect() : QRectF();
    state["scene_rect"]
        = Json { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } };
    // The reference's offset belongs to the state because the overlay's position is computed from
    // it: a photo moved on the sheet must change the digest even when no plan object did.
    const bool has_reference = plan && plan->reference_bg_item;
    state["has_reference"] = has_reference;
    if (has_reference)
        state["reference_offset"]
            = Json { { "x", plan->reference_bg_offset.x() }, { "y", plan->reference_bg_offset.y() } };
    else
        state["reference_offset"] = nullptr;
    return state;
}

QString UIManager::_compute_plan_state_hash() const
{
    // A plain (sorted) map gives the same text for the same content whatever the field order.
    const nlohmann::json sorted = nlohmann::json::parse(_plan_state().dump());
    const std::string text = sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

// Picture, offset, failure text and rendered digest go together, since a digest outliving its
// picture would describe nothing. The refresh flag and the state hash are left to
// mark_plan_overlay_dirty.
void UIManager::_clear_overlay_cache()
{
    _plan_overlay_image = QImage();
    _plan_overlay_offset.reset();
    _plan_overlay_failure.clear();
    _rendered_digest.reset();
}

bool UIManager::_annotation_tab_shown() const
{
    return main_win && main_win->tab_bar && main_win->tab_bar->currentIndex() == 1;
}

// A null picture, as for an empty plan or a failed rendering, removes the overlay already laid, so
// an outdated plan does not stay under the annotations.
void UIManager::lay_plan_under_annotations()
{
    _prepare_plan_overlay_for_annotator();
    if (!context->view_manager)
        return;
    if (_plan_overlay_image.isNull())
        context->view_manager->clear_plan_overlay();
    else
        context->view_manager->set_plan_overlay(_plan_overlay_image, _plan_overlay_offset.value_or(QPointF()));
}

// While the plan tab shows, nothing is laid: entering that tab removed the overlay.
void UIManager::after_annotation_rebuild()
{
    if (_annotation_tab_shown())
        lay_plan_under_annotations();
}

// Returns true when the plan received a different picture. Comparing cache keys avoids comparing
// pixels; a missing photo counts as an empty picture and is passed on in the same way.
bool UIManager::_sync_plan_reference()
{
    PlanDrawerTab *plan = main_win ? main_win->plan_drawer_tab_widget : nullptr;
    if (!plan)
        return false;
    const QGraphicsPixmapItem *photo = context->background_image_item.get();
    const QPixmap picture = photo ? photo->pixmap() : QPixmap();
    if (picture.cacheKey() == _reference_picture_key)
        return false;
    // The picture the annotation tab shows, shared: no copy of a large photo is made for it.
    plan->set_reference_picture(picture);
    // Noted after the picture is handed over, so if that throws, the next call tries again.
    _reference_picture_key = picture.cacheKey();
    return true;
}

// Does nothing when the picture is the one the plan already has. The window needs no null test
// further down, because a successful synchronisation implies a plan tab and therefore a window.
void UIManager::follow_background()
{
    if (!_sync_plan_reference())
        return;
    // Outside a rebuild (a photo arriving from the loader, new adjustments) the overlay already
    // laid moves with the photo's place on the sheet; a rebuild lays it once it has ended.
    if (context->plan_overlay_item)
        lay_plan_under_annotations();
    if (main_win->tab_bar && main_win->tab_bar->currentIndex() == 0)
        _centre_plan_view_if_due();
}

// Centring is asked for once per new project. If the plan tab is hidden or has no photo yet, the
// request stays open until the tab is entered or the photo arrives.
void UIManager::note_new_project()
{
    _plan_view_awaits_centring = true;
    if (main_win && main_win->tab_bar && main_win->tab_bar->currentIndex() == 0)
        _centre_plan_view_if_due();
}

void UIManager::_centre_plan_view_if_due()
{
    PlanDrawerTab *plan = main_win ? main_win->plan_drawer_tab_widget : nullptr;
    if (!_plan_view_awaits_centring || !plan || !plan->plan_view)
        return;
    const QGraphicsPixmapItem *reference = plan->reference_bg_item.get();
    if (!reference)
        return;
    // The photo lies in the middle of the 80 m sheet, far from where the view starts.
    plan->plan_view->centerOn(reference);
    // Cleared only once the view has really moved; later entries then leave the user's scroll
    // position alone.
    _plan_view_awaits_centring = false;
}

// Example: a plan with digest D is drawn, then the plan tab is visited and left unchanged. The
// visit set the refresh flag, so the first test fails, but the rendered digest is still D and the
// picture is reused. Had an object moved, the digest would differ and the plan would be drawn
// again. A null picture never passes for current, so an empty or failed result is tried again at
// the next call.
void UIManager::_prepare_plan_overlay_for_annotator()
{
    PlanDrawerTab *plan = main_win ? main_win->plan_drawer_tab_widget : nullptr;
    if (!plan)
        return;
    // The offset below is the reference's: it must be the current photo's.
    _sync_plan_reference();
    const QString digest = _compute_plan_state_hash();
    if (!_plan_overlay_needs_refresh && !_plan_overlay_image.isNull() && _plan_overlay_state_hash == digest)
        return;
    _plan_overlay_needs_refresh = false;
    // Every entry into the plan tab rebuilds its scene, which marks the overlay: a plan that was
    // only drawn again, not changed, gives the very picture already made (tens of megapixels for
    // a plan traced over a large photo).
    if (!_plan_overlay_image.isNull() && _rendered_digest == digest) {
        _plan_overlay_state_hash = digest;
        return;
    }
    _clear_overlay_cache();
    if (context->project_manager->plan_objects().empty())
        return;

    try {
        const std::optional<PlanOverlayRendering> rendering
            = render_plan_overlay(context->project_manager->plan_objects());
        if (!rendering)
            return;
        ++overlay_render_count;
        // Picture, offset and both digests are set after the rendering succeeded, so a throw from
        // the renderer leaves no digest claiming a picture that does not exist.
        _plan_overlay_image = rendering->image;
        // The photo's top-left corner is the annotation scene's origin.
        _plan_overlay_offset = rendering->top_left - plan->reference_bg_offset;
        _plan_overlay_state_hash = digest;
        _rendered_digest = digest;
    } catch (const std::bad_alloc &) {
        _note_overlay_failure(QStringLiteral("mémoire insuffisante pour dessiner le plan"));
    } catch (const std::runtime_error &e) {
        // The renderer's own refusals say in French what cannot be drawn.
        _note_overlay_failure(what_of(e));
    } catch (const std::exception &e) {
        // The exception's own text goes to the log as detail, while the kept reason stays a
        // general sentence.
        _note_overlay_failure(QStringLiteral("erreur inattendue en dessinant le plan"), what_of(e));
    }
}

void UIManager::_note_overlay_failure(const QString &reason, const QString &detail)
{
    logger().error(QStringLiteral("Erreur lors de la génération de l'overlay plan: %1").arg(reason), detail);
    _clear_overlay_cache();
    // Must follow the clearing above, which empties this text. The dirty mark after it makes the
    // next preparation try again.
    _plan_overlay_failure = reason;
    mark_plan_overlay_dirty();
}

// Index 0 reads the plan tab; another index reads the annotation tab. There the tool comes from
// the checked button's "tool_id" property, and with no checked button or an empty id the result
// keeps its default tool.
UIManager::PropertiesContext UIManager::current_properties_context() const
{
    PropertiesContext result;
    if (!main_win || !main_win->tab_bar)
        return result;
    if (main_win->tab_bar->currentIndex() == 0) {
        if (const PlanDrawerTab *plan = main_win->plan_drawer_tab_widget) {
            result.selection = plan->selection;
            if (plan->tool_manager)
                result.tool_id = plan->tool_manager->get_active_tool_id();
        }
        return result;
    }
    if (const AnnotatorTab *tab = main_win->annotator_tab_widget) {
        result.selection = tab->selection;
        if (tab->tool_button_group) {
            if (const QAbstractButton *button = tab->tool_button_group->checkedButton()) {
                const QVariant id = button->property("tool_id");
                if (id.isValid() && !id.toString().isEmpty())
                    result.tool_id = id.toString();
            }
        }
    }
    return result;
}

void UIManager::update_properties_panel()
{
    if (!main_win || !main_win->properties_manager)
        return;
    const PropertiesContext choice = current_properties_context();
    main_win->properties_manager->update_for_context(choice.selection, choice.tool_id);
}

// Returns to the state before the first switch. The signal connections are cut only when the
// window closes; otherwise the manager stays usable and the next switch builds a new animator.
void UIManager::cleanup(bool window_closing)
{
    try {
        logger().info(QStringLiteral("Nettoyage de UIManager..."));
        if (window_closing) {
            try {
                // Null receiver and slot act as wildcards in Qt: every listener of this signal is
                // dropped, so a selection change while the scene is taken down reaches nobody.
                if (context->scene)
                    QObject::disconnect(context->scene, &QGraphicsScene::selectionChanged, nullptr, nullptr);
            } catch (...) { }
            try {
                _disconnect_navigators();
            } catch (const std::exception &e) {
                logger().debug(QStringLiteral("Navigateurs non déconnectés: %1").arg(what_of(e)));
            }
        }
        transition_animator.reset();
        _clear_overlay_cache();
        mark_plan_overlay_dirty();
        // Makes the next switch set its page directly, with no fade from a page shown before the
        // cleanup.
        _previous_tab_index = -1;
        logger().debug(QStringLiteral("UIManager nettoyé avec succès"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors du nettoyage de UIManager: %1").arg(what_of(e)), QString());
    }
}
