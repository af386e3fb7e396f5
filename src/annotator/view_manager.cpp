#include "annotator/view_manager.h"

#include "annotator/annotation_scene_sync.h"
#include "annotator/plan_overlay_item.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "foundation/qt_safety.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "foundation/user_errors.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/project_manager.h"

#include <QFileInfo>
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
    // A project about to take its photo does not wait for a large one: that one lands after the
    // replacement, as the display of the project's file.
    pm->set_photo_preloader([this](const QString &path, ImageOrientation orientation) {
        return _background.preload(path, orientation, BackgroundPresenter::Large::HandOver);
    });
    pm->set_photo_mover([this](const QString &from, const QString &to) { _background.follow_move(from, to); });
    connect(&_background, &BackgroundPresenter::wait_ended, this, [this] { _welcome.resume(); });
}

ViewManager::~ViewManager()
{
    pm->set_photo_preloader({});
    pm->set_photo_mover({});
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
        // The canvas takes the next project as a fresh window does: left at the former photo's
        // fit, it would show the new project at that zoom, and the status bar would tell it.
        if (QGraphicsView *view = _canvas())
            view->resetTransform();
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
    const bool showed_picture = _background.background_item() != nullptr;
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
        // A picture on its way (a project's photo above that threshold) leaves the canvas without
        // one meanwhile: whatever else shows the former picture (the plan's reference) lets it go
        // now, or it would stay in memory beside the picture being decoded.
        if (showed_picture && !_background.background_item())
            emit background_changed();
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

UnifiedHistoryService *ViewManager::_replacement_history()
{
    if (!pm->end_drawing() || !confirm_marks_removed())
        return nullptr;
    return context.editor_annotation_history();
}

bool ViewManager::confirm_marks_removed()
{
    const int count = int(pm->annotations().size());
    if (count == 0)
        return true;
    const QString text = count == 1
        ? QStringLiteral("Remplacer l'image de fond\u00a0? L'annotation sera supprimée.")
        : QStringLiteral("Remplacer l'image de fond\u00a0? Les %1 annotations seront supprimées.").arg(count);
    MessageBoxRequest question { _window_widget(), QMessageBox::Question, QString::fromUtf8(REPLACE_TITLE), text, {},
        { { QStringLiteral("Oui"), QMessageBox::YesRole, QMessageBox::Yes },
            { QStringLiteral("Annuler"), QMessageBox::RejectRole, QMessageBox::Cancel } },
        1, 1 };
    return run_message_box(question) == 0;
}

bool ViewManager::replace_background_from_image(const QImage &image)
{
    UnifiedHistoryService *history = image.isNull() ? nullptr : _replacement_history();
    if (!history)
        return false;
    return _run_replacement(*history, KeptBackground::of_picture(background_image::working_picture(image)));
}

bool ViewManager::replace_background_from_file(const QString &path)
{
    UnifiedHistoryService *history = path.isEmpty() ? nullptr : _replacement_history();
    if (!history)
        return false;
    // The same road as a photo chosen for a new project: read once, decoded bounded on the
    // loader's thread, refused with the decoder's reason, the project untouched meanwhile.
    DecodedPhoto photo = _background.preload(path, ImageOrientation::Upright);
    if (photo.picture.isNull() || !photo.file) {
        _background.report_refusal(photo.refusal, path);
        return false;
    }
    return _run_replacement(*history, KeptBackground::of_photo(*photo.file), std::move(photo.picture));
}

bool ViewManager::replace_background_from_encoded(const QByteArray &bytes)
{
    UnifiedHistoryService *history = bytes.isEmpty() ? nullptr : _replacement_history();
    if (!history)
        return false;
    QString reason;
    const std::optional<PhotoFile> read = photo_file_from_bytes(bytes, QString(), &reason);
    const DecodedPhoto photo = read ? _background.preload(*read, ImageOrientation::Upright) : DecodedPhoto {};
    if (photo.picture.isNull()) {
        _background.report_refusal(read ? photo.refusal : reason, QString());
        return false;
    }
    return _run_replacement(*history, KeptBackground::of_picture(photo.picture));
}

bool ViewManager::_run_replacement(UnifiedHistoryService &history, KeptBackground next, QImage photo)
{
    try {
        history.execute(std::make_unique<ReplaceBackgroundCommand>(&context, std::move(next), std::move(photo)));
        return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors du remplacement de l'image de fond: %1").arg(error_text(e)));
        show_user_friendly_error(_window_widget(), UserError::from_current_exception(),
            QStringLiteral("le remplacement de l'image de fond"));
        return false;
    }
}

DecodedPhoto ViewManager::decode_kept_photo(const PhotoFile &file, ImageOrientation orientation)
{
    return _background.preload(file, orientation);
}

void ViewManager::install_background(
    const KeptBackground &background, const QImage &picture, AnnotationList annotations)
{
    // The rebuild below shows the new records once.
    const AnnotationSceneSync::Hold rebuild_follows(*_scene_sync);
    pm->set_annotations(std::move(annotations));
    ProjectState &state = pm->state;
    pm->cleanup_image_cache();
    _background.clear();
    state.current_image_path = background.image_path;
    state.upright_photo_path = background.upright_photo_path;
    if (!picture.isNull() && !background.file.bytes.isEmpty() && !background.needs_decode()) {
        // A photo edited since it was read: the picture stands, the file tells how a save stores it.
        pm->set_original_pil_image_cache(background_image::working_picture(picture));
    } else if (!picture.isNull() && !background.file.bytes.isEmpty()) {
        _background.show_decoded(DecodedPhoto { picture, background.file, QString() }, background.orientation());
    } else if (!picture.isNull()) {
        pm->set_original_pil_image_cache(background_image::working_picture(picture));
        // Its file, unless the one it had is still there.
        if (state.current_image_path.isEmpty() || !QFileInfo(state.current_image_path).isFile()) {
            state.current_image_path.clear();
            _temporary_pictures.write(pm->_original_pil_image_cache());
        }
    }
    state.background_file = background.file;
    state.background_turn = background.turn;
    state.background_redrawn = background.redrawn;

    rebuild_scene_from_models();
    context.mark_as_unsaved();
    update_welcome_message();
}

#include "moc_view_manager.cpp"
