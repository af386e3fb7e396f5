#include "annotator/view_manager.h"

#include "annotator/annotation_scene_sync.h"
#include "annotator/welcome_screen.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "foundation/unified_history_manager.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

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
    connect(&_background, &BackgroundPresenter::wait_ended, this, [this] {
        if (_welcome_update_deferred)
            update_welcome_message();
    });
}

ViewManager::~ViewManager()
{
    pm->set_photo_preloader({});
    // A temporary-file writer reports to this object: it must be done before this goes.
    for (QFuture<void> &write : _pending_image_writes)
        write.waitForFinished();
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
        if (main_win && main_win->editor_welcome_screen()) {
            try {
                QWidget *welcome = main_win->editor_welcome_screen().data();
                if (welcome->isVisible())
                    welcome->hide();
                welcome->setParent(nullptr);
                welcome->deleteLater();
            } catch (...) { }
            main_win->editor_welcome_screen() = nullptr;
        }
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
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap::fromImage(image));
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
    if (_updating_welcome_message)
        return;
    // While a flow waits for its photo in the event loop, the screen stays: the click on one of
    // its cards may be what waits, and must not find its card deleted when it returns.
    _welcome_update_deferred = _background.is_waiting();
    if (_welcome_update_deferred)
        return;
    _updating_welcome_message = true;
    const auto clear_flag = qScopeGuard([this] { _updating_welcome_message = false; });
    try {
        _remove_welcome_screens();
        if (_project_is_empty())
            _build_welcome_screen();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Écran d'accueil non mis à jour: %1").arg(error_text(e)));
    }
}

void ViewManager::follow_project_content()
{
    const bool shown = main_win && main_win->editor_welcome_screen();
    if (shown != _project_is_empty())
        update_welcome_message();
}

bool ViewManager::_project_is_empty() const
{
    // A photo's preview on the canvas stands for the photo on its way.
    return pm->plan_objects().empty() && pm->annotations().empty() && !context.background_image_item.get()
        && !_background.loading_preview();
}

void ViewManager::_remove_welcome_screens()
{
    const auto discard = [](QWidget *screen) {
        if (screen->isVisible())
            screen->hide();
        screen->setParent(nullptr);
        screen->deleteLater();
    };
    if (QGraphicsView *canvas = _canvas()) {
        const auto children = canvas->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *screen : children) {
            if (as_welcome_screen(screen) && screen->isVisible())
                discard(screen);
        }
    }
    if (main_win && main_win->editor_welcome_screen()) {
        discard(main_win->editor_welcome_screen().data());
        main_win->editor_welcome_screen() = nullptr;
    }
}

void ViewManager::_build_welcome_screen()
{
    QGraphicsView *canvas = _canvas();
    if (!canvas)
        return;
    QWidget *screen = main_win->editor_make_welcome_screen(canvas->viewport());
    if (!screen)
        return;
    main_win->editor_welcome_screen() = screen;
    screen->setVisible(true);
    _update_welcome_screen_position();
    screen->show();

    // The screen is rebuilt at every resize of the window: the passes belong to the screen,
    // so a pass meant for a screen deleted meanwhile never runs.
    const QPointer<ViewManager> self(this);
    for (const int delay : { WELCOME_FIRST_PASS_MS, WELCOME_SECOND_PASS_MS }) {
        QTimer::singleShot(delay, screen, [self, screen] {
            if (self)
                self->_welcome_delayed_pass(screen);
        });
    }
}

void ViewManager::_welcome_delayed_pass(QWidget *screen)
{
    if (!main_win || main_win->editor_welcome_screen().data() != screen)
        return;
    _update_welcome_screen_position();
    screen->show();
    screen->raise();
    screen->update();
}

QRect ViewManager::welcome_screen_geometry(const QSize &viewport, const QSize &size_hint)
{
    const int max_width = std::max(int(viewport.width() * 0.95), WELCOME_MIN_WIDTH);
    const int max_height = std::max(int(viewport.height() * 0.95), WELCOME_MIN_HEIGHT);
    const int width = std::max(std::min(size_hint.width(), max_width), WELCOME_MIN_WIDTH);
    const int height = std::max(std::min(size_hint.height(), max_height), WELCOME_MIN_HEIGHT);
    const int x = std::max(0, (viewport.width() - width) / 2);
    const int y = std::max(0, (viewport.height() - height) / 2);
    return QRect(x, y, width, height);
}

bool ViewManager::welcome_screen_needs_move(const QRect &current, const QRect &target)
{
    if (current.topLeft() == QPoint(0, 0))
        return true;
    return std::abs(current.x() - target.x()) > WELCOME_MOVE_TOLERANCE
        || std::abs(current.y() - target.y()) > WELCOME_MOVE_TOLERANCE
        || std::abs(current.width() - target.width()) > WELCOME_MOVE_TOLERANCE
        || std::abs(current.height() - target.height()) > WELCOME_MOVE_TOLERANCE;
}

void ViewManager::_update_welcome_screen_position()
{
    QWidget *screen = main_win ? main_win->editor_welcome_screen().data() : nullptr;
    if (!screen)
        return;
    QGraphicsView *canvas = _canvas();
    QWidget *viewport = canvas ? canvas->viewport() : nullptr;
    if (!viewport || viewport->width() <= 0 || viewport->height() <= 0 || canvas->width() <= 0
        || canvas->height() <= 0) {
        const QPointer<ViewManager> self(this);
        QTimer::singleShot(WELCOME_RETRY_MS, screen, [self] {
            if (self)
                self->_update_welcome_screen_position();
        });
        return;
    }
    const QSize viewport_size = viewport->size();
    const QRect current = screen->geometry();
    if (WelcomeScreen *welcome = as_welcome_screen(screen))
        welcome->arrange_for_placement();
    screen->setMinimumSize(WELCOME_MIN_WIDTH, WELCOME_MIN_HEIGHT);
    screen->setMaximumSize(std::max(int(viewport_size.width() * 0.95), WELCOME_MIN_WIDTH),
        std::max(int(viewport_size.height() * 0.95), WELCOME_MIN_HEIGHT));
    screen->adjustSize();
    const QRect geometry = welcome_screen_geometry(viewport_size, screen->sizeHint());
    if (welcome_screen_needs_move(current, geometry)) {
        screen->setUpdatesEnabled(false);
        screen->setGeometry(geometry);
        screen->setUpdatesEnabled(true);
        screen->update();
    }
    screen->setVisible(true);
    screen->raise();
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
    _write_temporary_image(picture);

    rebuild_scene_from_models();
    context.mark_as_unsaved();
    update_welcome_message();
}

void ViewManager::replace_background_keeping_items(const QImage &image)
{
    const QImage picture = background_image::working_picture(image);
    pm->set_original_pil_image_cache(picture);
    pm->set_current_image_path(QString());
    _write_temporary_image(picture);
    display_background_image(picture);
    _scene_bounds.fit();
    context.mark_as_unsaved();
}

void ViewManager::_write_temporary_image(const QImage &picture)
{
    // A picture made from a JPEG photo is stored as a JPEG made from that photo (photo_member.h):
    // a PNG of it would only cost time and disk.
    if (pm->state.background_file.is_jpeg())
        return;
    const QString folder = pm->temp_project_dir();
    const QString name
        = QStringLiteral("pasted_image_%1.png").arg(QUuid::createUuid().toString(QUuid::Id128).left(8).toLower());
    const QString path = QDir(folder).filePath(name);
    _pending_image_writes.erase(std::remove_if(_pending_image_writes.begin(), _pending_image_writes.end(),
                                    [](const QFuture<void> &write) { return write.isFinished(); }),
        _pending_image_writes.end());
    // Encoding a photo as PNG takes far longer than any edit of it: it runs on a worker, on a
    // shared copy of the pixels, and the path is taken only if the picture is still the
    // project's when the file is complete. The destructor waits for the worker, so the queued
    // report never outlives this object.
    _pending_image_writes.push_back(QtConcurrent::run([this, picture, folder, path] {
        QString failure;
        if (!QDir().mkpath(folder)) {
            failure = QStringLiteral("dossier temporaire introuvable");
        } else {
            QImageWriter writer(path, "png");
            if (!writer.write(picture)) {
                failure = writer.errorString();
                // A half-written picture must never be taken for the background later.
                QFile::remove(path);
            }
        }
        QMetaObject::invokeMethod(
            this, [this, key = picture.cacheKey(), path, failure] { _on_temporary_image_written(key, path, failure); },
            Qt::QueuedConnection);
    }));
}

void ViewManager::_on_temporary_image_written(qint64 image_key, const QString &path, const QString &failure)
{
    if (!failure.isEmpty()) {
        logger().error(QStringLiteral("Impossible de sauvegarder l'image collée : %1").arg(failure));
        return;
    }
    if (pm->_original_pil_image_cache().cacheKey() != image_key) {
        // Another picture replaced this one meanwhile; its own file is on its way.
        QFile::remove(path);
        return;
    }
    pm->set_current_image_path(path);
    logger().info(QStringLiteral("Image collée sauvegardée temporairement : %1").arg(QDir::toNativeSeparators(path)));
}

void ViewManager::wait_for_temporary_images()
{
    for (QFuture<void> &write : _pending_image_writes)
        write.waitForFinished();
    _pending_image_writes.clear();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
