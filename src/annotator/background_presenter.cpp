#include "annotator/background_presenter.h"

#include "annotator/annotation_scene_bounds.h"
#include "editor/canvas_view.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "foundation/constants.h"
#include "foundation/debounce_manager.h"
#include "foundation/logger.h"
#include "foundation/modal_progress_dialog.h"
#include "foundation/toast_notification.h"
#include "foundation/user_errors.h"
#include "project/background_renderer.h"
#include "project/image_cache_manager.h"
#include "project/lazy_image_loader.h"
#include "project/photo_preview.h"
#include "project/project_manager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>

namespace {

const QString LOAD_OPERATION = QStringLiteral("le chargement de l'image");
// Annotation items lie at this depth or above.
constexpr qreal MARKS_Z = -97;

QString failure_text(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("Mémoire insuffisante");
    return QString::fromUtf8(error.what());
}

// A picture in memory above the large-picture threshold, known at once. A file's size is told by
// its header, which only the loader's thread reads (on_file_read).
bool large_in_memory(const ImageSource &source)
{
    const auto *image = std::get_if<QImage>(&source);
    return image && qint64(image->width()) * image->height() > LAZY_LOAD_THRESHOLD;
}

bool large_picture(QSize size)
{
    return qint64(size.width()) * size.height() > LAZY_LOAD_THRESHOLD;
}

} // namespace

BackgroundPresenter::BackgroundPresenter(EditorContext &context, Hooks hooks, QObject *parent)
    : QObject(parent)
    , context_(context)
    , main_win_(context.editor_window())
    , scene_(context.editor_scene())
    , pm_(context.editor_project_manager())
    , hooks_(std::move(hooks))
{ }

BackgroundPresenter::~BackgroundPresenter()
{
    // A running worker is detached by its loader and finishes on its own.
    loader_.reset();
    close_dialog();
}

QWidget *BackgroundPresenter::window_widget() const
{
    return main_win_ ? main_win_->tool_owner_widget() : nullptr;
}

QGraphicsView *BackgroundPresenter::canvas() const
{
    return main_win_ ? main_win_->tool_canvas_view() : nullptr;
}

QGraphicsPixmapItem *BackgroundPresenter::background_item() const
{
    return context_.background_image_item.get();
}

QGraphicsPixmapItem *BackgroundPresenter::loading_preview() const
{
    return preview_.get();
}

bool BackgroundPresenter::is_loading() const
{
    return loading_origin_.has_value();
}

// --- What is shown ---------------------------------------------------------------------------

BackgroundPresenter::Origin BackgroundPresenter::origin_of(const ImageSource &source)
{
    Origin origin;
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

bool BackgroundPresenter::same_source(const Origin &origin, const ImageSource &source)
{
    const Origin other = origin_of(source);
    if (std::holds_alternative<QImage>(source))
        return other.image_key != 0 && other.image_key == origin.image_key;
    if (!std::holds_alternative<QString>(source) || origin.path.isEmpty())
        return false;
    // A file written again since is another picture, even under the same name.
    return other.path == origin.path && other.modified == origin.modified && other.size == origin.size;
}

bool BackgroundPresenter::shows(const ImageSource &source) const
{
    if (!shown_origin_ || !context_.background_image_item)
        return false;
    // An edit of the image (a turn, a crop) or a new project replaces the working image.
    const QImage &working = pm_->_original_pil_image_cache();
    if (working.isNull() || working.cacheKey() != shown_origin_->image_key)
        return false;
    return same_source(*shown_origin_, source);
}

bool BackgroundPresenter::tried_in_vain(const ImageSource &source) const
{
    // A flow may ask twice for the file it gave the project (a rebuild, then the display), and
    // every entry into the tab rebuilds: a file that failed is not tried again until it changes.
    return unreadable_origin_ && std::holds_alternative<QString>(source) && same_source(*unreadable_origin_, source);
}

std::optional<BackgroundPresenter::Held> BackgroundPresenter::take_for_rebuild(const ImageSource &source)
{
    std::optional<Held> held;
    if (shows(source)) {
        held = *shown_origin_;
        held->pixmap = context_.background_image_item.get()->pixmap();
    }
    remove_item();
    return held;
}

void BackgroundPresenter::put_back(const Held &held)
{
    place_item(held.pixmap);
    shown_origin_ = held;
    shown_origin_->pixmap = QPixmap();
}

// --- Display ---------------------------------------------------------------------------------

void BackgroundPresenter::display(const ImageSource &source)
{
    const bool on_its_way = loading_origin_ && same_source(*loading_origin_, source);
    if (!begin(source) && !on_its_way)
        return;
    // A picture above the large-picture threshold lands later: its caller carries on, the
    // window behind the dialog, as a rebuild goes on with the items. A file's size is known once
    // the loader has read its header: the wait ends then.
    if (!loading_large_)
        wait_for_load(true);
}

DecodedPhoto BackgroundPresenter::preload(const QString &path, ImageOrientation orientation, Large large)
{
    return run_preload(ImageSource(path), orientation, std::nullopt, large);
}

DecodedPhoto BackgroundPresenter::preload(const PhotoFile &file, ImageOrientation orientation)
{
    // Bytes from memory name no file whose time stamp could tell them apart.
    const ImageSource source = file.path.isEmpty() ? ImageSource() : ImageSource(file.path);
    return run_preload(source, orientation, file, Large::Wait);
}

DecodedPhoto BackgroundPresenter::run_preload(
    const ImageSource &source, ImageOrientation orientation, std::optional<PhotoFile> file, Large large)
{
    cancel_load();
    preloaded_ = DecodedPhoto();
    start_load(source, orientation, std::move(file));
    preloading_ = true;
    hands_over_large_ = large == Large::HandOver;
    wait_for_load(hands_over_large_);
    // on_file_read ends the preload when it hands the load over. The load may have ended since,
    // its refusal told as the display's: the flow still goes on, as for a refusal that comes later.
    const bool handed_over = !preloading_;
    preloading_ = false;
    hands_over_large_ = false;
    DecodedPhoto result = std::move(preloaded_);
    preloaded_ = DecodedPhoto();
    if (handed_over) {
        // The load goes on as the display of the file that the flow asks for next.
        result.file = loading_file_;
        result.lands_later = true;
        return result;
    }
    if (result.picture.isNull() && result.refusal.isEmpty())
        result.refusal = QStringLiteral("le chargement a été interrompu");
    return result;
}

void BackgroundPresenter::follow_move(const QString &from, const QString &to)
{
    const QString was = origin_of(ImageSource(from)).path;
    const QString now = origin_of(ImageSource(to)).path;
    // A rename keeps the time stamp and the size: only the name changes.
    if (loading_origin_ && loading_origin_->path == was) {
        loading_origin_->path = now;
        loading_source_ = ImageSource(to);
        if (loading_file_)
            loading_file_->path = to;
    }
    if (unreadable_origin_ && unreadable_origin_->path == was)
        unreadable_origin_->path = now;
}

void BackgroundPresenter::start_display(const ImageSource &source)
{
    begin(source);
}

bool BackgroundPresenter::begin(const ImageSource &source)
{
    // The picture shown (or on its way) already: a project flow that asks twice for the same
    // file must not pay for a second decode.
    if (shows(source))
        return false;
    if (loading_origin_ && same_source(*loading_origin_, source))
        return false;
    if (tried_in_vain(source))
        return false;
    // A newer background supersedes a load still running: its picture must not land later.
    cancel_load();
    if (const auto *path = std::get_if<QString>(&source); path && holds_picture_of(*path)) {
        remove_item();
        adopt_picture_of(*path);
        return false;
    }
    remove_item();
    if (const auto *image = std::get_if<QImage>(&source)) {
        // A picture in memory that needs no fit is shown at once: there is nothing to decode.
        if (!image->isNull()
            && background_image::fitted_size(image->size(), BackgroundRenderer::DEFAULT_MAXIMUM_SIZE) == image->size()
            && !large_in_memory(source)) {
            show_from_memory(*image);
            return false;
        }
    }
    start_load(source);
    emit background_changed();
    return true;
}

bool BackgroundPresenter::holds_picture_of(const QString &path) const
{
    return pm_->pending_photo_of(path, false).has_value();
}

void BackgroundPresenter::adopt_picture_of(const QString &path)
{
    // The project's flow read and decoded the file before it took it (a new project's photo):
    // its picture is shown as the file's, with nothing decoded again.
    std::optional<DecodedPhoto> pending = pm_->pending_photo_of(path, true);
    if (!pending)
        return;
    ++background_load_count_;
    const QImage working = pending->picture;
    Origin origin = origin_of(ImageSource(path));
    origin.image_key = working.cacheKey();
    pm_->keep_background_file(std::move(*pending->file), pm_->image_orientation(path));
    ImageCacheManager &cache = ImageCacheManager::get_instance();
    QPixmap pixmap = QPixmap::fromImage(working);
    cache.store_adjusted_pixmap(working, ImageAdjustmentSettings {}, pixmap);
    install(pixmap, working, origin, path);
    hooks_.update_welcome();
}

void BackgroundPresenter::show_decoded(const DecodedPhoto &photo, ImageOrientation orientation)
{
    if (photo.picture.isNull())
        return;
    cancel_load();
    remove_item();
    ++background_load_count_;
    const QImage working = photo.picture;
    const QString path = photo.file ? photo.file->path : QString();
    Origin origin = path.isEmpty() ? origin_of(ImageSource(working)) : origin_of(ImageSource(path));
    origin.image_key = working.cacheKey();
    if (photo.file)
        pm_->keep_background_file(*photo.file, orientation);
    install(shown_with_adjustments(working, QPixmap::fromImage(working)), working, origin, path);
    hooks_.update_welcome();
}

QPixmap BackgroundPresenter::shown_with_adjustments(const QImage &picture, const QPixmap &pixmap) const
{
    // The pixmap shares the picture's pixels and is the picture without adjustments: the
    // adjustment pass finds it. Adjustments already in effect are applied before it shows.
    ImageCacheManager &cache = ImageCacheManager::get_instance();
    cache.store_adjusted_pixmap(picture, ImageAdjustmentSettings {}, pixmap);
    const ImageAdjustmentSettings adjustments = pm_->image_adjustment_settings();
    if (adjustments == ImageAdjustmentSettings {})
        return pixmap;
    try {
        return cache.get_adjusted_pixmap(
            picture, adjustments, [&] { return background_image::apply_adjustments(picture, adjustments); });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de l'ajustement de l'image: %1").arg(failure_text(e)));
        return pixmap;
    }
}

void BackgroundPresenter::report_refusal(const QString &reason, const QString &file_path)
{
    logger().error(QStringLiteral("Image de fond refusée %1: %2").arg(file_path, reason));
    report_failure(reason, QStringLiteral("Erreur de chargement d'image"), file_path);
}

void BackgroundPresenter::show_from_memory(const QImage &image)
{
    QImage working;
    QPixmap pixmap;
    try {
        // The working image is the picture shown: 32-bit RGB for an opaque photo, which the
        // pixmap shares, so the photo is held once.
        working = background_image::working_picture(image);
        if (working.isNull())
            throw std::runtime_error("Impossible de charger l'image");
        const ImageAdjustmentSettings adjustments = pm_->image_adjustment_settings();
        ImageCacheManager &cache = ImageCacheManager::get_instance();
        try {
            pixmap = cache.get_adjusted_pixmap(
                working, adjustments, [&] { return background_image::apply_adjustments(working, adjustments); });
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Erreur lors de l'ajustement de l'image: %1").arg(failure_text(e)));
        }
        if (pixmap.isNull()) {
            logger().warning(QStringLiteral("BackgroundRenderer n'a pas pu créer le pixmap, utilisation du fallback"));
            pixmap = cache.get_pixmap(working);
            if (pixmap.isNull())
                pixmap = QPixmap::fromImage(working);
        }
        if (pixmap.isNull())
            throw std::runtime_error("");
    } catch (const std::exception &e) {
        const QString text = failure_text(e);
        logger().error(QStringLiteral("Erreur lors du chargement de l'image de fond: %1").arg(text));
        report_failure(text, QStringLiteral("Erreur de chargement d'image"), QString());
        hooks_.fit_scene_bounds();
        emit background_changed();
        return;
    }
    ++background_load_count_;
    Origin origin = origin_of(ImageSource(image));
    origin.image_key = working.cacheKey();
    install(pixmap, working, origin, QString());
    hooks_.update_welcome();
}

void BackgroundPresenter::withhold_marks(bool withheld)
{
    if (auto *view = qobject_cast<InteractiveGraphicsView *>(canvas()))
        view->set_items_withheld(withheld);
}

void BackgroundPresenter::start_load(
    const ImageSource &source, std::optional<ImageOrientation> orientation, std::optional<PhotoFile> file)
{
    // Marks already in the scene belong to the project that waits for this photo: shown now,
    // they would stand unfitted on an empty canvas. They show with the photo, once it is placed.
    if (!preloading_ && scene_holds_marks())
        withhold_marks(true);
    auto *dialog = new ModalProgressDialog(QString::fromUtf8(LOADING_TEXT), window_widget());
    dialog->show();
    dialog_ = dialog;

    // One loader a load: an abandoned one goes with its worker's reports.
    loader_ = std::make_unique<LazyImageLoader>(window_widget());
    loading_origin_ = origin_of(source);
    loading_source_ = source;
    loading_large_ = large_in_memory(source);
    loading_file_.reset();
    connect(loader_.get(), &LazyImageLoader::progress_updated, this, [this](int percent) {
        if (dialog_)
            dialog_->show_progress(percent);
    });
    connect(loader_.get(), &LazyImageLoader::file_read, this, &BackgroundPresenter::on_file_read);
    connect(loader_.get(), &LazyImageLoader::preview_ready, this, &BackgroundPresenter::on_preview);
    connect(loader_.get(), &LazyImageLoader::photo_loaded, this,
        [this](const QPixmap &pixmap, const QImage &picture, const QImage &) { on_loaded(pixmap, picture); });
    connect(loader_.get(), &LazyImageLoader::load_failed, this, &BackgroundPresenter::on_refused);

    PhotoRequest request;
    request.source = source;
    request.maximum = BackgroundRenderer::DEFAULT_MAXIMUM_SIZE;
    request.file = std::move(file);
    if (request.file && !std::holds_alternative<QString>(source)) {
        request.orientation = orientation.value_or(ImageOrientation::Upright);
    } else if (const auto *path = std::get_if<QString>(&source)) {
        request.orientation = orientation.value_or(pm_->image_orientation(*path));
        // A preview helps when the canvas shows the photo now: it is planned from the header the
        // loader reads anyway.
        QGraphicsView *view = canvas();
        if (view && view->isVisible()) {
            const QWidget *viewport = view->viewport();
            if (viewport->width() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE
                && viewport->height() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE)
                request.display = (QSizeF(viewport->size()) * viewport->devicePixelRatioF()).toSize();
        }
    } else {
        request.orientation = ImageOrientation::Upright;
    }
    loader_->load(request);
}

void BackgroundPresenter::wait_until_loaded()
{
    wait_for_load(false);
}

void BackgroundPresenter::wait_for_load(bool until_known_large)
{
    if (!is_loading())
        return;
    // The window repaints and the dialog shows the progress while the loader works; the dialog
    // keeps the user's input away, and no autosave writes a project halfway through its change.
    ProjectManager::PersistenceScope busy(*pm_);
    const bool was_waiting = waiting_;
    waiting_ = true;
    QEventLoop loop;
    connect(this, &BackgroundPresenter::load_ended, &loop, &QEventLoop::quit);
    if (until_known_large)
        connect(this, &BackgroundPresenter::load_found_large, &loop, &QEventLoop::quit);
    loop.exec();
    waiting_ = was_waiting;
    if (!waiting_)
        emit wait_ended();
}

void BackgroundPresenter::on_file_read(const PhotoFile &file)
{
    loading_file_ = file;
    if (!loading_large_ && large_picture(file.stored) && (!preloading_ || hands_over_large_)) {
        // Nobody waits for it; a preload hands it over to the display that follows. The marks
        // the scene is about to receive are those of the project that waits for this photo.
        loading_large_ = true;
        preloading_ = false;
        withhold_marks(true);
        emit load_found_large();
    }
}

bool BackgroundPresenter::scene_holds_marks() const
{
    if (!scene_)
        return false;
    for (const QGraphicsItem *item : scene_->items()) {
        if (item->zValue() >= MARKS_Z)
            return true;
    }
    return false;
}

void BackgroundPresenter::on_preview(const QPixmap &preview, QSize picture)
{
    // While a flow waits for its photo, the marks in the scene may still be those of the project
    // it replaces: a frame of the new photo under them would be wrong.
    if (!is_loading() || !scene_ || preview.isNull() || context_.background_image_item
        || (waiting_ && scene_holds_marks()))
        return;
    remove_preview();
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(preview);
    item->setZValue(BACKGROUND_Z);
    item->setTransform(photo_preview::scale_to_picture(preview.size(), picture));
    item->setTransformationMode(Qt::SmoothTransformation);
    scene_->addItem(item);
    preview_ = item;
    hooks_.update_welcome();
    hooks_.fit_scene_bounds();
    fit_canvas_to_photo();
}

void BackgroundPresenter::close_dialog()
{
    if (ModalProgressDialog *dialog = dialog_.data()) {
        dialog_ = nullptr;
        dialog->finish();
        delete dialog;
    }
}

void BackgroundPresenter::finish_load()
{
    close_dialog();
    remove_preview();
    // Deleted later: this runs inside one of the loader's own reports.
    if (loader_)
        loader_.release()->deleteLater();
    loading_origin_.reset();
    loading_source_ = ImageSource();
    loading_file_.reset();
    emit load_ended();
}

void BackgroundPresenter::cancel_load()
{
    withhold_marks(false);
    if (!loading_origin_ && !loader_)
        return;
    if (loader_) {
        loader_->cancel();
        // Deleted later: this may run inside one of the loader's own reports.
        loader_.release()->deleteLater();
    }
    loading_origin_.reset();
    loading_source_ = ImageSource();
    loading_file_.reset();
    remove_preview();
    close_dialog();
    emit load_ended();
}

void BackgroundPresenter::on_loaded(const QPixmap &pixmap, const QImage &picture)
{
    // Placed and fitted below before any frame: the marks show with it.
    const auto shown_together = qScopeGuard([this] { withhold_marks(false); });
    const Origin origin = loading_origin_.value_or(Origin());
    std::optional<PhotoFile> file = std::move(loading_file_);
    const QString path = file ? file->path : QString();
    const bool was_large = loading_large_;
    const bool preloading = preloading_;
    finish_load();
    if (preloading) {
        preloaded_.picture = picture;
        preloaded_.file = std::move(file);
        if (picture.isNull())
            preloaded_.refusal = QStringLiteral("la conversion de l'image a échoué");
        return;
    }
    if (pixmap.isNull()) {
        withhold_marks(false);
        report_failure(QString(), QStringLiteral("Image invalide"), origin.path);
        forget_unreadable(origin);
        hooks_.fit_scene_bounds();
        hooks_.update_welcome();
        emit background_changed();
        return;
    }
    Q_UNUSED(was_large);
    ++background_load_count_;
    const QPixmap shown = shown_with_adjustments(picture, pixmap);
    Origin made = origin;
    made.image_key = picture.cacheKey();
    if (file)
        pm_->keep_background_file(std::move(*file), pm_->image_orientation(path));
    install(shown, picture, made, path);
    hooks_.update_welcome();
}

void BackgroundPresenter::on_refused(const QString &reason)
{
    // No photo is coming: the marks show as they are, behind the box that says why.
    withhold_marks(false);
    const Origin origin = loading_origin_.value_or(Origin());
    const bool was_large = loading_large_;
    const bool preloading = preloading_;
    std::optional<PhotoFile> file = std::move(loading_file_);
    finish_load();
    if (preloading) {
        // Whether the file was read as a picture tells its caller which fault to report.
        preloaded_.file = std::move(file);
        preloaded_.refusal = reason;
        return;
    }
    logger().error(QStringLiteral("Erreur lors du chargement de l'image de fond: %1").arg(reason));
    report_failure(reason,
        was_large ? QStringLiteral("Erreur de chargement") : QStringLiteral("Erreur de chargement d'image"),
        origin.path);
    forget_unreadable(origin);
    hooks_.fit_scene_bounds();
    hooks_.update_welcome();
    emit background_changed();
}

void BackgroundPresenter::install(
    const QPixmap &pixmap, const QImage &working, const Origin &origin, const QString &file_path)
{
    try {
        remove_item();
        place_item(pixmap);
        // The working image is the fitted one, so the adjusted pixmaps, the item and the scene
        // rectangle always have one size.
        pm_->set_original_pil_image_cache(working);
        shown_origin_ = origin;
        if (!file_path.isEmpty() && QFileInfo(file_path).isFile())
            pm_->set_current_image_path(QDir::cleanPath(QFileInfo(file_path).absoluteFilePath()));
        emit background_changed();
        after_shown(file_path);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de l'ajout de l'image à la scène: %1").arg(failure_text(e)));
        show_user_friendly_error(
            window_widget(), UserError::from_current_exception(), QStringLiteral("l'ajout de l'image à la scène"));
    }
}

void BackgroundPresenter::after_shown(const QString &file_path)
{
    hooks_.update_welcome();
    hooks_.fit_scene_bounds();
    fit_canvas_to_photo();
    on_image_adjustment_changed();
    if (main_win_)
        main_win_->editor_enable_image_adjustments();
    // A project's own picture bears an inner name ("background_image.jpg"): its opening is
    // told by the project's name, not by this.
    const bool projects_own = pm_ && !pm_->current_project_path().isEmpty()
        && QDir::cleanPath(QFileInfo(file_path).absoluteFilePath())
               .startsWith(QDir::cleanPath(QFileInfo(pm_->temp_project_dir()).absoluteFilePath()) + QLatin1Char('/'));
    if (!file_path.isEmpty() && !projects_own) {
        try {
            context_.editor_toasts().show_success(
                QStringLiteral("Image chargée\u00a0: %1").arg(QFileInfo(file_path).fileName()), window_widget());
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Impossible d'afficher la notification: %1").arg(failure_text(e)));
        }
    }
}

void BackgroundPresenter::fit_canvas_to_photo()
{
    QGraphicsView *view = canvas();
    if (!view || !scene_)
        return;
    // The photo is centred, whatever the canvas showed before.
    if (auto *interactive = qobject_cast<InteractiveGraphicsView *>(view))
        interactive->viewport_controller().reach_scene_only();
    view->fitInView(scene_->sceneRect(), Qt::KeepAspectRatio);
    // A canvas never shown yet (the plan tab showing at a load) has no size of its own: it is
    // fitted again once it has one, or the photo would show as a speck at the first entry.
    QWidget *viewport = view->viewport();
    const bool laid_out = view->isVisible() && viewport->width() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE
        && viewport->height() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE;
    fit_awaited_ = !laid_out;
    if (fit_awaited_ && fit_watched_viewport_ != viewport) {
        if (fit_watched_viewport_)
            fit_watched_viewport_->removeEventFilter(this);
        fit_watched_viewport_ = viewport;
        viewport->installEventFilter(this);
    }
}

bool BackgroundPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (fit_awaited_ && watched == fit_watched_viewport_
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // Once the canvas has dealt with its new size itself.
        QTimer::singleShot(0, this, [this] {
            if (fit_awaited_)
                fit_canvas_to_photo();
        });
    }
    return QObject::eventFilter(watched, event);
}

void BackgroundPresenter::place_item(const QPixmap &pixmap)
{
    if (!scene_)
        throw std::runtime_error("la scène d'annotation n'existe plus");
    auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(pixmap);
    item->setZValue(BACKGROUND_Z);
    item->setPos(0, 0);
    scene_->addItem(item);
    context_.background_image_item = item;
}

void BackgroundPresenter::remove_item()
{
    if (QGraphicsPixmapItem *item = context_.background_image_item.get()) {
        safe_remove_item_from_scene(item);
        delete item;
    }
    context_.background_image_item = {};
    shown_origin_.reset();
    remove_preview();
}

void BackgroundPresenter::remove_preview()
{
    if (QGraphicsPixmapItem *item = preview_.get()) {
        safe_remove_item_from_scene(item);
        delete item;
    }
    preview_ = {};
}

void BackgroundPresenter::clear()
{
    cancel_load();
    remove_item();
}

// --- Failures --------------------------------------------------------------------------------

void BackgroundPresenter::report_failure(const QString &detail, const QString &title, const QString &file_path)
{
    QString reason = file_path.isEmpty()
        ? QStringLiteral("L'image n'a pas pu être chargée.")
        : QStringLiteral("L'image «\u00a0%1\u00a0» n'a pas pu être chargée.").arg(QFileInfo(file_path).fileName());
    // The reader's own words say what is wrong with the file: they follow in the box.
    if (!detail.isEmpty()) {
        QString cause = detail;
        if (!cause.isEmpty())
            cause[0] = cause[0].toUpper();
        if (!cause.endsWith(QLatin1Char('.')))
            cause += QLatin1Char('.');
        reason += QLatin1Char(' ') + cause;
    }
    UserError error = UserError::from_reason(reason, detail, ErrorKind::UnreadableImage);
    error.reason = reason;
    show_user_friendly_error(window_widget(), error, LOAD_OPERATION, title);
}

void BackgroundPresenter::forget_unreadable(const Origin &origin)
{
    if (origin.path.isEmpty())
        return;
    unreadable_origin_ = origin;
    pm_->forget_unreadable_background(origin.path);
}

// --- Adjustments -----------------------------------------------------------------------------

void BackgroundPresenter::on_image_adjustment_changed()
{
    if (!context_.background_image_item)
        return;
    if (pm_->current_image_path().isEmpty() && pm_->_original_pil_image_cache().isNull())
        return;
    QPointer<BackgroundPresenter> guard(this);
    DebounceManager::get_instance().debounce(
        QString::fromLatin1(ADJUSTMENT_DEBOUNCE_KEY),
        [guard] {
            if (guard)
                guard->apply_adjustments();
        },
        ADJUSTMENT_DELAY_MS);
}

void BackgroundPresenter::apply_adjustments()
{
    bool changed = false;
    if (main_win_) {
        // The window holds the adjustment panel's values (the panel writes them there).
        const ImageAdjustmentSettings values = main_win_->editor_image_adjustments();
        changed = values != pm_->image_adjustment_settings();
        pm_->set_image_adjustment_settings(values);
    }
    // A picture on its way is adjusted once it lands; the project holds none meanwhile, and
    // reading it from its file here would decode on this thread.
    const QImage working = is_loading() ? QImage() : pm_->_original_pil_image_cache();
    if (!working.isNull()) {
        const ImageAdjustmentSettings settings = pm_->image_adjustment_settings();
        QGraphicsPixmapItem *item = context_.background_image_item.get();
        // Neutral settings over a pixmap that holds the working image's own pixels: nothing to make.
        const bool shown_as_is = item && settings == ImageAdjustmentSettings {}
            && item->pixmap().toImage().constBits() == working.constBits();
        if (!shown_as_is) {
            const QPixmap pixmap = ImageCacheManager::get_instance().get_adjusted_pixmap(
                working, settings, [&] { return background_image::apply_adjustments(working, settings); });
            if (item) {
                item->setPixmap(pixmap);
                emit background_changed();
            }
        }
    }
    if (changed)
        context_.mark_as_unsaved();
}

#include "moc_background_presenter.cpp"
