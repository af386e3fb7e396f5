#include "annotator/view_manager.h"

#include "annotator/annotation_scene_sync.h"
#include "annotator/plan_overlay_item.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "foundation/unified_history_manager.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/project_manager.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

const QString LOAD_OPERATION = QStringLiteral("le chargement de l'image");

QString error_text(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Mémoire insuffisante");
    return QString::fromUtf8(error.what());
}

} // namespace

ViewManager::ViewManager(EditorContext &app_context, QObject *parent)
    : QObject(parent)
    , context(app_context)
    , main_win(app_context.editor_window())
    , scene(app_context.editor_scene())
    , pm(app_context.editor_project_manager())
    , _background(app_context,
          BackgroundPresenter::Hooks { [this] { _scene_bounds.fit(); }, [this] { update_welcome_message(); } }, this)
    , _scene_sync(std::make_unique<AnnotationSceneSync>(app_context.editor_scene(), app_context.editor_project_manager()))
    , _welcome(app_context.editor_window(),
          WelcomePlacement::Hooks { [this] { return _project_is_empty(); }, [this] { return _background.is_waiting(); } },
          this)
    , _temporary_pictures(app_context.editor_project_manager(), this)
    , _scene_bounds(
          [this] {
              // While a photo is on its way, its preview stands for it.
              const QGraphicsItem *photo = context.background_image_item.get();
              return AnnotationSceneBounds::Target { scene.data(), _canvas(),
                  photo ? photo : _background.loading_preview() };
          },
          this)
{
    connect(&_background, &BackgroundPresenter::background_changed, this, &ViewManager::background_changed);
    pm->set_photo_preloader([this](const QString &path) { return _background.preload(path); });
    connect(&_background, &BackgroundPresenter::wait_ended, this, [this] { _welcome.resume(); });
}

ViewManager::~ViewManager()
{
    pm->set_photo_preloader({});
}

bool ViewManager::is_loading() const
{
    return _background.is_loading();
}

QGraphicsPixmapItem *ViewManager::background_item() const
{
    return _background.background_item();
}

QWidget *ViewManager::_window_widget() const
{
    return main_win ? main_win->tool_owner_widget() : nullptr;
}

QGraphicsView *ViewManager::_canvas() const
{
    return main_win ? main_win->tool_canvas_view() : nullptr;
}

// --- Background ---------------------------------------------------------------------------

void ViewManager::display_background_image(const ImageSource &source)
{
    _background.display(source);
    update_welcome_message();
}

void ViewManager::on_image_adjustment_changed()
{
    _background.on_image_adjustment_changed();
}

// --- Clean-up -----------------------------------------------------------------------------

void ViewManager::cleanup()
{
    logger().info(QStringLiteral("Nettoyage de ViewManager..."));
    try {
        _background.clear();
        clear_plan_overlay();
        _welcome.discard_current();
        emit background_changed();
        logger().info(QStringLiteral("ViewManager nettoyé avec succès"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors du nettoyage de ViewManager: %1").arg(error_text(e)));
    }
}

// --- Rebuild, overlay, visibility ---------------------------------------------------------------

bool ViewManager::_add_registered_item(QGraphicsItem *item)
{
    if (!LiveItemRegistry::contains(item)) {
        // The liveness helpers only know registered items; an unknown one could never be
        // checked or removed safely.
        logger().error(QStringLiteral("Item non enregistré refusé dans la scène d'annotation"));
        delete item;
        return false;
    }
    scene->addItem(item);
    return true;
}

void ViewManager::rebuild_scene_from_models()
{
    if (!scene)
        return;
    _rebuilding = true;
    const auto end_of_rebuild = qScopeGuard([this] { _rebuilding = false; });

    // The picture shown is kept when the project's background is still the one it shows: a
    // photo of tens of megapixels must not be decoded again at each entry into the tab.
    const ImageSource source = !pm->_original_pil_image_cache().isNull()
        ? ImageSource(pm->_original_pil_image_cache())
        : (!pm->current_image_path().isEmpty() ? ImageSource(pm->current_image_path()) : ImageSource());
    const std::optional<BackgroundPresenter::Held> kept = _background.take_for_rebuild(source);
    _remove_plan_overlay_item();

    qreal depth = 0;
    for (const QGraphicsItem *item : scene->items()) {
        if (item->zValue() >= ITEM_BAND_Z)
            depth = std::max(depth, item->zValue());
    }
    scene->clear();

    if (kept) {
        _background.put_back(*kept);
    } else if (!image_source_is_empty(source)) {
        // Waited for behind the loading dialog before any item is made; a picture above the
        // large-picture threshold lands under the items later (no event runs meanwhile).
        _background.display(source);
    } else {
        emit background_changed();
    }
    if (!scene)
        return;

    // Plan records come first in the drawing order but have no item here: the plan shows
    // through its overlay, which the shell lays once the rebuild has ended. Every annotation
    // record is shown as if just added, each above the previous one.
    _scene_sync->show_all(depth);

    _scene_bounds.fit();
    update_welcome_message();
    _rebuilding = false;
    emit scene_rebuilt();
}

bool ViewManager::_scene_shows_records() const
{
    if (is_loading())
        return false;
    const QImage &working = pm->_original_pil_image_cache();
    if (!working.isNull()) {
        if (!_background.shows(working))
            return false;
    } else if (context.background_image_item || !pm->current_image_path().isEmpty()) {
        return false;
    }
    // One item per record, showing that very record, and nothing else in the items' band (a
    // preview left behind, an item of a record since removed).
    const AnnotationList &records = pm->annotations();
    QSet<const AnnotationRecord *> shown;
    std::size_t items = 0;
    for (const QGraphicsItem *item : scene->items()) {
        if (item->parentItem() || item->zValue() < ITEM_BAND_Z)
            continue;
        const auto *record_item = dynamic_cast<const AnnotationRecordItem *>(item);
        const std::shared_ptr<AnnotationRecord> record = record_item ? record_item->displayed_record() : nullptr;
        if (!record)
            return false;
        shown.insert(record.get());
        ++items;
    }
    if (items != records.size() || std::size_t(shown.size()) != items)
        return false;
    return std::all_of(records.begin(), records.end(),
        [&shown](const std::shared_ptr<AnnotationRecord> &record) { return shown.contains(record.get()); });
}

void ViewManager::bring_scene_up_to_date()
{
    if (!scene)
        return;
    if (!_scene_shows_records()) {
        rebuild_scene_from_models();
        return;
    }
    update_scene_visibility();
    _scene_bounds.fit();
    update_welcome_message();
    emit scene_rebuilt();
}

void ViewManager::_remove_plan_overlay_item()
{
    if (QGraphicsPixmapItem *item = context.plan_overlay_item.get()) {
        safe_remove_item_from_scene(item);
        delete item;
    }
    context.plan_overlay_item = {};
}

void ViewManager::set_plan_overlay(const QImage &image, QPointF offset)
{
    _remove_plan_overlay_item();
    if (image.isNull() || !scene)
        return;
    auto *item = new TrackedGraphicsItem<PlanOverlayItem>(QPixmap::fromImage(image));
    item->setZValue(PLAN_OVERLAY_Z);
    item->setPos(offset);
    scene->addItem(item);
    context.plan_overlay_item = item;
    _scene_bounds.fit();
}

void ViewManager::clear_plan_overlay()
{
    _remove_plan_overlay_item();
    _scene_bounds.fit();
}

void ViewManager::update_scene_visibility()
{
    if (scene)
        _scene_sync->apply_visibility();
}

void ViewManager::update_welcome_message()
{
    _welcome.update();
}

void ViewManager::follow_project_content()
{
    _welcome.follow_project_content();
}

bool ViewManager::_project_is_empty() const
{
    // A photo's preview on the canvas stands for the photo on its way.
    return pm->plan_objects().empty() && pm->annotations().empty() && !context.background_image_item.get()
        && !_background.loading_preview();
}

void ViewManager::_update_welcome_screen_position()
{
    _welcome.place();
}

// --- New backgrounds from memory ------------------------------------------------------------

void ViewManager::load_new_pil_image_into_project(const QImage &image, AnnotationList annotations)
{
    // The rebuild below shows the new records once.
    const AnnotationSceneSync::Hold rebuild_follows(*_scene_sync);
    pm->set_annotations(std::move(annotations));
    const QImage picture = background_image::working_picture(image);
    pm->set_original_pil_image_cache(picture);
    // The former path shows the former picture: a save before the new file exists would store
    // that picture with the new records. Without a path the save writes the picture in memory.
    pm->set_current_image_path(QString());
    _temporary_pictures.write(picture);

    rebuild_scene_from_models();
    context.mark_as_unsaved();
    update_welcome_message();
}

void ViewManager::replace_background_keeping_items(const QImage &image)
{
    const QImage picture = background_image::working_picture(image);
    pm->set_original_pil_image_cache(picture);
    pm->set_current_image_path(QString());
    _temporary_pictures.write(picture);
    display_background_image(picture);
    _scene_bounds.fit();
    context.mark_as_unsaved();
}

void ViewManager::wait_for_temporary_images()
{
    _temporary_pictures.wait();
}

bool ViewManager::replace_background_from_image(const QImage &image)
{
    if (image.isNull() || !pm->confirm_replacing_project())
        return false;
    // Every entry of the annotation tab works on the records (or the background) about to be
    // discarded; undoing one afterwards would resurrect or corrupt them.
    if (UnifiedHistoryManager *history = context.editor_history_manager()) {
        history->remove_entries_if([](const UnifiedCommand &entry) { return entry.tab_type() == TabType::ANNOTATOR; });
    }
    // The picture comes from memory: no file stands behind it any more.
    pm->cleanup_image_cache();
    load_new_pil_image_into_project(image, {});
    return true;
}
