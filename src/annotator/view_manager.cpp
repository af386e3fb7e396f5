#include "annotator/view_manager.h"

#include "annotator/annotation_scene_sync.h"
#include "annotator/editor_context.h"
#include "annotator/editor_window.h"
#include "annotator/welcome_screen.h"
#include "foundation/constants.h"
#include "foundation/debounce_manager.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/user_errors.h"
#include "project/annotation_record_item.h"
#include "project/image_cache_manager.h"
#include "project/lazy_image_loader.h"
#include "project/project_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageWriter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <system_error>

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
    , _background_renderer(app_context.editor_project_manager(), app_context.editor_window_widget())
    , _scene_sync(std::make_unique<AnnotationSceneSync>(app_context.editor_scene(), app_context.editor_project_manager()))
    , _scene_bounds(
          [this] {
              // While a photo is on its way, its preview stands for it.
              const QGraphicsItem *photo = context.background_image_item.get();
              return AnnotationSceneBounds::Target { scene.data(), _canvas(), photo ? photo : _loading_preview.get() };
          },
          this)
{ }

ViewManager::~ViewManager()
{
    // Running workers are detached by their loaders and finish on their own.
    _image_loaders.clear();
    // A temporary-file writer reports to this object: it must be done before this goes.
    for (QFuture<void> &write : _pending_image_writes)
        write.waitForFinished();
    if (_progress_dialog)
        _progress_dialog->deleteLater();
}

bool ViewManager::is_loading() const
{
    return std::any_of(_image_loaders.begin(), _image_loaders.end(),
        [](const std::unique_ptr<LazyImageLoader> &loader) { return loader->is_running(); });
}

QGraphicsPixmapItem *ViewManager::background_item() const
{
    return context.background_image_item.get();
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

ViewManager::BackgroundOrigin ViewManager::origin_of(const ImageSource &source)
{
    BackgroundOrigin origin;
    if (const auto *image = std::get_if<QImage>(&source)) {
        origin.image_key = image->cacheKey();
    } else if (const auto *path = std::get_if<QString>(&source)) {
        const QFileInfo file(*path);
        origin.path = QDir::cleanPath(file.absoluteFilePath());
        origin.modified = file.lastModified();
        origin.size = file.size();
    }
    return origin;
}

bool ViewManager::same_source(const BackgroundOrigin &origin, const ImageSource &source)
{
    const BackgroundOrigin other = origin_of(source);
    if (std::holds_alternative<QImage>(source))
        return other.image_key != 0 && other.image_key == origin.image_key;
    if (!std::holds_alternative<QString>(source) || origin.path.isEmpty())
        return false;
    // A file written again since is another picture, even under the same name.
    return other.path == origin.path && other.modified == origin.modified && other.size == origin.size;
}

bool ViewManager::_shows(const ImageSource &source) const
{
    if (!_shown_origin || !context.background_image_item)
        return false;
    // An edit of the image (a turn, a crop) or a new project replaces the working image.
    const QImage &working = pm->_original_pil_image_cache();
    if (working.isNull() || working.cacheKey() != _shown_origin->image_key)
        return false;
    return same_source(*_shown_origin, source);
}

void ViewManager::_note_shown(const ImageSource &source, const QImage &working)
{
    BackgroundOrigin origin = origin_of(source);
    origin.image_key = working.cacheKey();
    _shown_origin = origin;
}

void ViewManager::_remove_background_item()
{
    if (QGraphicsPixmapItem *item = context.background_image_item.get()) {
        safe_remove_item_from_scene(item);
        delete item;
    }
    context.background_image_item = {};
    _shown_origin.reset();
    _remove_loading_preview();
}

void ViewManager::_remove_loading_preview()
{
    if (QGraphicsPixmapItem *item = _loading_preview.get()) {
        safe_remove_item_from_scene(item);
        delete item;
    }
    _loading_preview = {};
}

void ViewManager::_place_background_item(const QPixmap &pixmap)
{
    if (!scene)
        throw std::runtime_error("la scène d'annotation n'existe plus");
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(pixmap);
    item->setZValue(BACKGROUND_Z);
    item->setPos(0, 0);
    scene->addItem(item);
    context.background_image_item = item;
}

void ViewManager::_report_load_failure(const QString &detail, const QString &title, const QString &file_path)
{
    const QString reason = file_path.isEmpty()
        ? QStringLiteral("L'image n'a pas pu être chargée.")
        : QStringLiteral("L'image «\u00a0%1\u00a0» n'a pas pu être chargée.").arg(QFileInfo(file_path).fileName());
    show_user_friendly_error(
        _window_widget(), UserError::from_reason(reason, detail, ErrorKind::UnreadableImage), LOAD_OPERATION, title);
}

void ViewManager::_forget_unreadable(const BackgroundOrigin &origin)
{
    if (origin.path.isEmpty())
        return;
    _unreadable_origin = origin;
    pm->forget_unreadable_background(origin.path);
}

bool ViewManager::_tried_in_vain(const ImageSource &source) const
{
    // A flow may ask twice for the file it gave the project (a rebuild, then the display):
    // once the file has failed and the project let it go, the second ask is stale.
    const QString *path = std::get_if<QString>(&source);
    if (!_unreadable_origin || !path || origin_of(source).path != _unreadable_origin->path)
        return false;
    const QString &named = pm->current_image_path();
    return named.isEmpty() || origin_of(ImageSource(named)).path != _unreadable_origin->path;
}

void ViewManager::display_background_image(const ImageSource &source)
{
    // The picture shown (or on its way) already: a project flow that asks twice for the same
    // file must not pay for a second decode.
    if (_shows(source))
        return;
    if (_loading_origin && is_loading() && same_source(*_loading_origin, source))
        return;
    if (_tried_in_vain(source))
        return;
    // A newer background supersedes a load still running: its picture must not land later.
    _cancel_worker_loads();
    _remove_background_item();
    if (_background_renderer.should_use_lazy_loading(source)) {
        _start_worker_load(source);
        emit background_changed();
        return;
    }

    const QString *path = std::get_if<QString>(&source);
    QImage fitted;
    QPixmap pixmap;
    try {
        // The working image is the picture shown: 32-bit RGB for an opaque photo, which the
        // pixmap shares, so the photo is held once.
        const std::optional<photo_preview::Plan> plan = path ? _preview_plan(*path) : std::nullopt;
        fitted = plan ? _decode_behind_preview(*path, *plan) : _background_renderer.load_background_picture(source);
        if (fitted.isNull())
            throw std::runtime_error("Impossible de charger l'image");
        const ImageAdjustmentSettings adjustments = pm->image_adjustment_settings();
        ImageCacheManager &cache = ImageCacheManager::get_instance();
        try {
            pixmap = cache.get_adjusted_pixmap(
                fitted, adjustments, [&] { return _background_renderer.apply_image_adjustments(fitted, adjustments); });
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Erreur lors de l'ajustement de l'image: %1").arg(error_text(e)));
        }
        if (pixmap.isNull()) {
            logger().warning(QStringLiteral("BackgroundRenderer n'a pas pu créer le pixmap, utilisation du fallback"));
            pixmap = cache.get_pixmap(fitted);
            if (pixmap.isNull())
                pixmap = QPixmap::fromImage(fitted);
        }
        if (pixmap.isNull())
            throw std::runtime_error("");
    } catch (const std::exception &e) {
        const QString text = error_text(e);
        logger().error(QStringLiteral("Erreur lors du chargement de l'image de fond: %1").arg(text));
        // A preview shown meanwhile goes with the picture it stood for.
        _remove_background_item();
        const QString *failed_path = std::get_if<QString>(&source);
        _report_load_failure(
            text, QStringLiteral("Erreur de chargement d'image"), failed_path ? *failed_path : QString());
        _forget_unreadable(origin_of(source));
        _scene_bounds.fit();
        emit background_changed();
        return;
    }
    ++_background_load_count;

    try {
        _remove_background_item();
        _place_background_item(pixmap);
        // The working image is the fitted one, so the adjusted pixmaps, the item and the scene
        // rectangle always have one size.
        pm->set_original_pil_image_cache(fitted);
        _note_shown(source, fitted);
        if (path && QFileInfo(*path).isFile())
            pm->set_current_image_path(QDir::cleanPath(QFileInfo(*path).absoluteFilePath()));
        emit background_changed();
        _after_background_shown(path ? *path : QString());
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de l'ajout de l'image à la scène: %1").arg(error_text(e)));
        show_user_friendly_error(
            _window_widget(), UserError::from_current_exception(), QStringLiteral("l'ajout de l'image à la scène"));
    }
    update_welcome_message();
}

void ViewManager::_after_background_shown(const QString &file_path)
{
    update_welcome_message();
    _scene_bounds.fit();
    _fit_canvas_to_photo();
    on_image_adjustment_changed();
    if (main_win)
        main_win->editor_enable_image_adjustments();
    if (!file_path.isEmpty()) {
        try {
            context.editor_toasts().show_success(
                QStringLiteral("Image chargée\u00a0: %1").arg(QFileInfo(file_path).fileName()), _window_widget());
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Impossible d'afficher la notification: %1").arg(error_text(e)));
        }
    }
}

void ViewManager::_fit_canvas_to_photo()
{
    QGraphicsView *canvas = _canvas();
    if (!canvas || !scene)
        return;
    canvas->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
    // A canvas never shown yet (the plan tab showing at a load) has no size of its own: it is
    // fitted again once it has one, or the photo would show as a speck at the first entry.
    QWidget *viewport = canvas->viewport();
    const bool laid_out = canvas->isVisible() && viewport->width() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE
        && viewport->height() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE;
    _fit_awaited = !laid_out;
    if (_fit_awaited && _fit_watched_viewport != viewport) {
        if (_fit_watched_viewport)
            _fit_watched_viewport->removeEventFilter(this);
        _fit_watched_viewport = viewport;
        viewport->installEventFilter(this);
    }
}

bool ViewManager::eventFilter(QObject *watched, QEvent *event)
{
    if (_fit_awaited && watched == _fit_watched_viewport
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // Once the canvas has dealt with its new size itself.
        QTimer::singleShot(0, this, [this] {
            if (_fit_awaited)
                _fit_canvas_to_photo();
        });
    }
    return QObject::eventFilter(watched, event);
}

std::optional<photo_preview::Plan> ViewManager::_preview_plan(const QString &path) const
{
    QGraphicsView *canvas = _canvas();
    if (!canvas || !canvas->isVisible())
        return std::nullopt;
    const QWidget *viewport = canvas->viewport();
    if (viewport->width() < AnnotationSceneBounds::MIN_VIEWPORT_SIDE
        || viewport->height() < AnnotationSceneBounds::MIN_VIEWPORT_SIDE)
        return std::nullopt;
    const QSize display = (QSizeF(viewport->size()) * viewport->devicePixelRatioF()).toSize();
    return photo_preview::plan_for(
        path, _background_renderer.orientation_of(path), display, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE);
}

QGraphicsPixmapItem *ViewManager::_make_preview_item(const QPixmap &preview, QSize picture)
{
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(preview);
    item->setZValue(BACKGROUND_Z);
    item->setTransform(photo_preview::scale_to_picture(preview.size(), picture));
    item->setTransformationMode(Qt::SmoothTransformation);
    return item;
}

QImage ViewManager::_decode_behind_preview(const QString &path, const photo_preview::Plan &plan)
{
    const ImageOrientation orientation = _background_renderer.orientation_of(path);
    const auto load_full = [path, orientation]() -> QImage {
        try {
            return background_image::working_picture(background_image::fit_image(
                background_image::decode_for_fit(path, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE, orientation, true),
                BackgroundRenderer::DEFAULT_MAXIMUM_SIZE));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Erreur lors du chargement de l'image: %1").arg(error_text(e)));
            return {};
        }
    };
    std::future<QImage> full;
    try {
        full = std::async(std::launch::async, load_full);
    } catch (const std::system_error &) {
        return load_full();
    }
    // Shown only while the scene holds nothing else: a frame of the new photo under marks it is
    // about to replace would be wrong.
    QGraphicsView *canvas = _canvas();
    if (canvas && scene && scene->items().isEmpty()) {
        QString reason;
        const QImage preview = photo_preview::decode(path, plan, &reason);
        if (!preview.isNull()) {
            QGraphicsPixmapItem *item = _make_preview_item(QPixmap::fromImage(preview), plan.picture);
            scene->addItem(item);
            context.background_image_item = item;
            update_welcome_message();
            _scene_bounds.fit();
            _fit_canvas_to_photo();
            canvas->viewport()->repaint();
        } else {
            logger().debug(QStringLiteral("Aperçu de l'image impossible : %1").arg(reason));
        }
    }
    return full.get();
}

void ViewManager::_show_loading_preview(LazyImageLoader *loader, const QPixmap &preview, QSize picture)
{
    const bool current = std::any_of(_image_loaders.begin(), _image_loaders.end(),
        [loader](const std::unique_ptr<LazyImageLoader> &held) { return held.get() == loader; });
    if (!current || !scene || preview.isNull() || context.background_image_item)
        return;
    _remove_loading_preview();
    QGraphicsPixmapItem *item = _make_preview_item(preview, picture);
    if (!_add_registered_item(item))
        return;
    _loading_preview = item;
    update_welcome_message();
    _scene_bounds.fit();
    _fit_canvas_to_photo();
}

void ViewManager::_start_worker_load(const ImageSource &source)
{
    auto *dialog
        = new QProgressDialog(QStringLiteral("Chargement de l'image en cours..."), QString(), 0, 100, _window_widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setCancelButton(nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    _progress_dialog = dialog;
    // A rebuild runs no event (a picture arriving halfway would be laid under half the marks);
    // the dialog paints as soon as it has ended.
    if (!_rebuilding)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    auto owned = std::make_unique<LazyImageLoader>(_window_widget());
    LazyImageLoader *loader = owned.get();
    _image_loaders.push_back(std::move(owned));
    _loading_origin = origin_of(source);
    const QString path = std::holds_alternative<QString>(source) ? std::get<QString>(source) : QString();
    if (!path.isEmpty()) {
        if (const std::optional<photo_preview::Plan> plan = _preview_plan(path)) {
            loader->request_preview(*plan, [this, loader](const QPixmap &preview, QSize picture) {
                _show_loading_preview(loader, preview, picture);
            });
        }
    }
    loader->load_image_async(
        source,
        [this, loader, path](const QPixmap &pixmap, const QImage &fitted, const QImage &) {
            _on_worker_loaded(loader, pixmap, fitted);
            if (!pixmap.isNull() && context.background_image_item)
                _after_background_shown(path);
            update_welcome_message();
        },
        [this, loader](const QString &message) { _on_worker_error(loader, message); },
        [this](int percent) {
            if (_progress_dialog)
                _progress_dialog->setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        BackgroundRenderer::DEFAULT_MAXIMUM_SIZE, _background_renderer.orientation_of(source));
}

void ViewManager::_cancel_worker_loads()
{
    // Deleted later: this may run inside one of a loader's own callbacks.
    for (auto &loader : _image_loaders) {
        loader->cancel();
        loader.release()->deleteLater();
    }
    _image_loaders.clear();
    _loading_origin.reset();
    _remove_loading_preview();
    if (_progress_dialog)
        _progress_dialog->close();
}

void ViewManager::_finish_worker_load(LazyImageLoader *loader)
{
    if (_progress_dialog)
        _progress_dialog->close();
    _remove_loading_preview();
    const auto it = std::find_if(_image_loaders.begin(), _image_loaders.end(),
        [loader](const std::unique_ptr<LazyImageLoader> &held) { return held.get() == loader; });
    if (it != _image_loaders.end()) {
        // Deleted later: this runs inside one of the loader's own callbacks.
        it->release()->deleteLater();
        _image_loaders.erase(it);
    }
    if (_image_loaders.empty())
        _loading_origin.reset();
}

void ViewManager::_on_worker_loaded(LazyImageLoader *loader, const QPixmap &pixmap, const QImage &fitted)
{
    const std::optional<BackgroundOrigin> origin = _loading_origin;
    _finish_worker_load(loader);
    if (pixmap.isNull()) {
        _report_load_failure(QString(), QStringLiteral("Image invalide"), origin ? origin->path : QString());
        if (origin)
            _forget_unreadable(*origin);
        _scene_bounds.fit();
        update_welcome_message();
        emit background_changed();
        return;
    }
    ++_background_load_count;
    try {
        _remove_background_item();
        _place_background_item(pixmap);
        // The fitted image, not the unfitted copy: the working image keeps the shown size. The
        // pixmap shares its pixels and is the picture without adjustments, as the direct path
        // keeps it: the adjustment pass that follows finds it.
        pm->set_original_pil_image_cache(fitted);
        ImageCacheManager::get_instance().store_adjusted_pixmap(fitted, ImageAdjustmentSettings {}, pixmap);
        if (origin) {
            _shown_origin = *origin;
            _shown_origin->image_key = fitted.cacheKey();
        }
        emit background_changed();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de l'ajout de l'image à la scène: %1").arg(error_text(e)));
        show_user_friendly_error(
            _window_widget(), UserError::from_current_exception(), QStringLiteral("l'ajout de l'image à la scène"));
    }
}

void ViewManager::_on_worker_error(LazyImageLoader *loader, const QString &message)
{
    const std::optional<BackgroundOrigin> origin = _loading_origin;
    _finish_worker_load(loader);
    _report_load_failure(message, QStringLiteral("Erreur de chargement"), origin ? origin->path : QString());
    if (origin)
        _forget_unreadable(*origin);
    _scene_bounds.fit();
    update_welcome_message();
    emit background_changed();
}

// --- Adjustments ----------------------------------------------------------------------------

void ViewManager::on_image_adjustment_changed()
{
    if (!context.background_image_item)
        return;
    if (pm->current_image_path().isEmpty() && pm->_original_pil_image_cache().isNull())
        return;
    QPointer<ViewManager> guard(this);
    DebounceManager::get_instance().debounce(
        QString::fromLatin1(ADJUSTMENT_DEBOUNCE_KEY),
        [guard] {
            if (guard)
                guard->_apply_image_adjustments();
        },
        ADJUSTMENT_DELAY_MS);
}

void ViewManager::_apply_image_adjustments()
{
    bool changed = false;
    if (main_win) {
        // The window holds the adjustment panel's values (the panel writes them there).
        const ImageAdjustmentSettings values = main_win->editor_image_adjustments();
        changed = values != pm->image_adjustment_settings();
        pm->set_image_adjustment_settings(values);
    }
    const QImage working = pm->get_original_pil_image();
    if (working.isNull())
        return;
    const ImageAdjustmentSettings settings = pm->image_adjustment_settings();
    QGraphicsPixmapItem *item = context.background_image_item.get();
    // Neutral settings over a pixmap that holds the working image's own pixels: nothing to make.
    const bool shown_as_is
        = item && settings == ImageAdjustmentSettings {} && item->pixmap().toImage().constBits() == working.constBits();
    if (!shown_as_is) {
        const QPixmap pixmap = ImageCacheManager::get_instance().get_adjusted_pixmap(
            working, settings, [&] { return _background_renderer.apply_image_adjustments(working, settings); });
        if (item) {
            item->setPixmap(pixmap);
            emit background_changed();
        }
    }
    if (changed)
        context.mark_as_unsaved();
}

// --- Clean-up -----------------------------------------------------------------------------

void ViewManager::cleanup()
{
    logger().info(QStringLiteral("Nettoyage de ViewManager..."));
    try {
        _cancel_worker_loads();
        _remove_background_item();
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
    QPixmap kept;
    std::optional<BackgroundOrigin> kept_origin;
    if (_shows(source)) {
        kept = context.background_image_item.get()->pixmap();
        kept_origin = _shown_origin;
    }
    _remove_background_item();
    _remove_plan_overlay_item();

    qreal depth = 0;
    for (const QGraphicsItem *item : scene->items()) {
        if (item->zValue() >= ITEM_BAND_Z)
            depth = std::max(depth, item->zValue());
    }
    scene->clear();

    if (kept_origin) {
        _place_background_item(kept);
        _shown_origin = kept_origin;
    } else if (!image_source_is_empty(source)) {
        display_background_image(source);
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
        if (!_shows(working))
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
        && !_loading_preview.get();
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
    load_new_pil_image_into_project(image, {});
    return true;
}
