/*
 * Turns the live scene into a finished export picture: it asks the interface for the scene by
 * signal, measures the content, picks a size under the side cap, draws through ExportRender, then
 * crops and flattens on white. Scene changes needed for the drawing are made by two scope guards,
 * so they are undone on errors too. Failure is a null picture, and refusal_message_,
 * render_failure_ and declined_ tell refused content, a raised error and a user's refusal apart.
 * The event loop runs during the render, so scene items are checked again before they are
 * restored.
 */
#include "project/export_service.h"

#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/platform_memory.h"
#include "foundation/user_errors.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/export_render.h"
#include "project/mark_names.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QPainter>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

// A horizontal or vertical line of zero thickness has no area here, and neither has a rectangle
// with an undefined (NaN) size, since both comparisons must hold.
bool positive_area(const QRectF &rect)
{
    return rect.width() > 0.0 && rect.height() > 0.0;
}

// Takes the selection away for the length of a render, so that no outline or handle is
// drawn into the picture, and gives it back afterwards. The scene's signals are held back:
// the selection the interface knows does not change.
class SelectionHiddenForRender
{
public:
    explicit SelectionHiddenForRender(QGraphicsScene *scene)
        : scene_(scene)
        , blocker_(scene)
        , selected_(scene->selectedItems())
        , background_(scene->backgroundBrush())
    {
        for (QGraphicsItem *item : std::as_const(selected_))
            item->setSelected(false);
        // A scene background would fill the whole picture and defeat the crop to content.
        scene_->setBackgroundBrush(Qt::NoBrush);
    }
    ~SelectionHiddenForRender()
    {
        // Events run during the render, so the scene may have gone by now; there is then nothing
        // to restore.
        if (!scene_)
            return;
        scene_->setBackgroundBrush(background_);
        const QList<QGraphicsItem *> items = scene_->items();
        // The saved pointers are only compared with the items the scene holds now, and used once
        // found there, because an item may have been deleted while events ran.
        const QSet<QGraphicsItem *> still_here(items.begin(), items.end());
        for (QGraphicsItem *item : std::as_const(selected_)) {
            if (still_here.contains(item))
                item->setSelected(true);
        }
    }
    SelectionHiddenForRender(const SelectionHiddenForRender &) = delete;
    SelectionHiddenForRender &operator=(const SelectionHiddenForRender &) = delete;

private:
    QPointer<QGraphicsScene> scene_;
    // Declared before selected_ and released after the destructor's body, so both the deselection
    // and the reselection happen while signals are blocked.
    QSignalBlocker blocker_;
    QList<QGraphicsItem *> selected_;
    QBrush background_;
};

// The plan picture of the export laid where the scene's own overlay lies, for the length of
// the render: the scene's item (absent while the plan tab shows, or from an older plan) is
// hidden, and everything is put back as it was afterwards.
class PlanOverlayForRender
{
public:
    // There are three outcomes: no picture keeps the scene's overlay as it is; a null image hides
    // it and leaves no overlay at all; a real image hides it and puts a temporary item in its
    // place.
    PlanOverlayForRender(
        QGraphicsScene *scene, QGraphicsPixmapItem *scene_overlay, const std::optional<PlanOverlayPicture> &picture)
        : scene_(scene)
        , overlay_(scene_overlay)
    {
        if (!picture)
            return;
        // Only an overlay that was visible is remembered in hidden_, so one that was already
        // hidden is not shown by the destructor.
        if (scene_overlay && scene_overlay->isVisible()) {
            scene_overlay->hide();
            hidden_ = scene_overlay;
        }
        overlay_ = nullptr;
        if (picture->image.isNull())
            return;
        temporary_ = std::make_unique<QGraphicsPixmapItem>(QPixmap::fromImage(picture->image));
        temporary_->setZValue(ANNOTATION_PLAN_OVERLAY_DEPTH);
        temporary_->setPos(picture->offset);
        scene->addItem(temporary_.get());
        overlay_ = temporary_.get();
    }
    ~PlanOverlayForRender()
    {
        // removeItem gives ownership back to the caller, which leaves temporary_ to delete the
        // item once this body has ended.
        if (temporary_ && scene_ && temporary_->scene() == scene_)
            scene_->removeItem(temporary_.get());
        if (hidden_ && scene_ && hidden_->scene() == scene_)
            hidden_->show();
    }
    PlanOverlayForRender(const PlanOverlayForRender &) = delete;
    PlanOverlayForRender &operator=(const PlanOverlayForRender &) = delete;

    QGraphicsPixmapItem *overlay() const { return overlay_; }

private:
    QPointer<QGraphicsScene> scene_;
    QGraphicsPixmapItem *overlay_;
    QGraphicsPixmapItem *hidden_ = nullptr;
    std::unique_ptr<QGraphicsPixmapItem> temporary_;
};

} // namespace

ExportService::ExportService(ProjectManager *project_manager, QObject *parent)
    : QObject(parent)
    , project_manager_(project_manager)
{ }

// Gets the scene data in up to three ways, in order: an answer given during the emission, one
// arriving within SCENE_DATA_WAIT_MS, then scene_data_source_. Returns a null picture when all
// three give nothing.
QImage ExportService::create_final_image(int factor)
{
    std::optional<ExportSceneData> answer;
    emit project_manager_->project_signals->request_export_scene_data(
        [&answer](const ExportSceneData &data) { answer = data; });

    if (!answer) {
        // Receivers answer inside the emission; one answering later still gets its chance.
        QEventLoop loop;
        QTimer poll;
        QTimer deadline;
        poll.setInterval(SCENE_DATA_POLL_MS);
        deadline.setSingleShot(true);
        // The callback only fills `answer` and knows nothing of this loop, so the timer looks for
        // it at each tick and the deadline ends the wait if it never comes.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (answer)
                loop.quit();
        });
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start();
        deadline.start(SCENE_DATA_WAIT_MS);
        loop.exec();
        poll.stop();
        deadline.stop();
    }

    if (!answer) {
        // The fallback is consulted only when there is a main window to read from.
        if (project_manager_->main_window() && scene_data_source_)
            answer = scene_data_source_();
        if (!answer) {
            logger().warning(QStringLiteral("Aucune donnée de scène pour l'export"));
            return {};
        }
        logger().debug(QStringLiteral("Scène de l'export lue dans le contexte de la fenêtre principale"));
    }
    // The scene pointer may already be null here; the callee handles that case.
    return create_final_image_for_export(answer->scene.data(), answer->background_image_item, answer->plan_overlay_item,
        project_manager_, factor, answer->plan_overlay);
}

// Clears the outcome of the previous export, validates what it was handed, then renders under the
// plan guard. Whatever the render raises is caught here and becomes a null picture with
// render_failure_ set.
QImage ExportService::create_final_image_for_export(QGraphicsScene *scene,
    const GraphicsItemPointer<QGraphicsPixmapItem> &background_image_item,
    const GraphicsItemPointer<QGraphicsPixmapItem> &plan_overlay_item, ProjectManager *project_manager, int factor,
    const std::optional<PlanOverlayPicture> &plan_overlay)
{
    refusal_message_.clear();
    render_failure_.reset();
    declined_ = false;
    if (!scene) {
        logger().warning(QStringLiteral("Export sans scène"));
        return {};
    }
    if (plan_overlay && !plan_overlay->failure.isEmpty()) {
        // A figure without its plan would pass for a complete one.
        logger().warning(QStringLiteral("Export refusé : %1").arg(plan_overlay->failure));
        refusal_message_
            = QStringLiteral("Impossible de générer l'image\u00a0: %1. Corrigez ou supprimez l'objet du plan "
                             "en cause, puis réessayez.")
                  .arg(plan_overlay->failure);
        return {};
    }
    if (!project_manager)
        project_manager = project_manager_;
    QGraphicsPixmapItem *background = background_image_item.get();
    QGraphicsPixmapItem *overlay = plan_overlay_item.get();
    // An item that has moved to another scene would be measured in foreign coordinates and never
    // drawn, so it is treated as absent.
    if (background && background->scene() != scene)
        background = nullptr;
    if (overlay && overlay->scene() != scene)
        overlay = nullptr;
    try {
        // Must stay alive until render() returns: the temporary plan item is in the scene only as
        // long as this guard.
        const PlanOverlayForRender laid(scene, overlay, plan_overlay);
        // A factor of zero or less is raised to 1, so the size computation never multiplies by it.
        return render(scene, background, laid.overlay(), project_manager, std::max(1, factor));
    } catch (...) {
        // Told once, by the export that asked for the picture.
        render_failure_ = UserError::from_current_exception();
        logger().error(QStringLiteral("Erreur lors de l'export de l'image"),
            QStringLiteral("%1: %2").arg(render_failure_->type_name, render_failure_->message));
        return {};
    }
}

// Works in a fixed order: measure, ask about a shrunken photo, check memory, draw, crop and
// flatten. The questions come before any large picture is allocated. Returns null on a refusal and
// throws when memory runs out.
QImage ExportService::render(QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay,
    ProjectManager *project_manager, int factor)
{
    const std::optional<QRectF> found = content_rect(scene, background, overlay);
    const QRectF content = found.value_or(QRectF());
    if (!found || !is_renderable(content)) {
        // When content_rect returned nothing it has already logged the object at fault, so only a
        // total that is out of bounds is logged here.
        if (found)
            logger().warning(QStringLiteral("Export refusé : contenu hors limites (%1, %2, %3 x %4)")
                                 .arg(content.x())
                                 .arg(content.y())
                                 .arg(content.width())
                                 .arg(content.height()));
        refusal_message_ = QStringLiteral("Impossible de générer l'image\u00a0: un élément du projet a une position ou "
                                          "une taille hors limites. Corrigez-le ou supprimez-le, puis réessayez.");
        return {};
    }
    const Geometry geometry = compute_geometry(content, factor);
    const int width = geometry.size.width();
    const int height = geometry.size.height();
    // Against the photo exported alone: whatever widens the figure beyond the cap shrinks the
    // photo, which the user agrees to first.
    if (background && background->isVisible()) {
        const double alone = compute_geometry(background->sceneBoundingRect(), factor).scale;
        // The share of its own export size the photo keeps. If the photo alone would be scaled by
        // 0.8 and the whole figure by 0.5, kept is 0.5 / 0.8 = 0.625.
        const double kept = alone > 0.0 ? geometry.scale / alone : 1.0;
        if (kept < PHOTO_SHRINK_TOLERANCE && !photo_shrink_accepted(scene, background, overlay, kept))
            return {};
    }

    // Both sides are widened to 64 bits before multiplying, as the byte count of a large picture
    // would overflow an int.
    const MemoryCheck memory
        = check_available_memory(quint64(width) * quint64(height) * MEMORY_BYTES_PER_PIXEL, MEMORY_SAFETY_MARGIN);
    if (!memory.sufficient) {
        // Without an active window there is nobody to ask, so the shortage is logged and the
        // export goes on.
        if (QWidget *window = QApplication::activeWindow()) {
            MessageBoxRequest question;
            question.parent = window;
            question.icon = QMessageBox::Warning;
            question.title = QStringLiteral("Mémoire insuffisante");
            question.text = memory.message + QStringLiteral("\n\nVoulez-vous continuer quand même\u00a0?");
            question.buttons = {
                { QStringLiteral("Oui"), QMessageBox::YesRole, QMessageBox::Yes },
                { QStringLiteral("Non"), QMessageBox::NoRole, QMessageBox::No },
            };
            question.default_button = 1;
            question.escape_button = 1;
            // The result is the position in `buttons`: only 0, \"Oui\", continues, and any other
            // value counts as a refusal.
            if (run_message_box(question) != 0) {
                declined_ = true;
                emit project_manager_->project_signals->toast_warning(
                    QStringLiteral("Export annulé\u00a0: mémoire insuffisante"));
                return {};
            }
        } else {
            logger().warning(memory.message);
        }
    }

    const QRectF area = geometry.area;
    // Picture pixels per scene unit. With a factor of 5 and a scale of 0.5 it is 2.5, so a photo
    // starting 100 units right of the area's left edge is drawn from x = 250.
    const double zoom = double(factor) * geometry.scale;
    std::optional<ExportRender::Background> photo;
    QSet<const QGraphicsItem *> skipped;
    if (background && project_manager) {
        QImage original = project_manager->get_original_pil_image();
        // Without an original picture nothing is skipped, and the background item is painted by
        // the scene like the others.
        if (!original.isNull()) {
            // What the canvas shows: the same adjustments as the background on screen, made
            // on a worker by the render.
            const QRectF item_rect = background->boundingRect();
            photo = ExportRender::Background { std::move(original), project_manager->image_adjustment_settings(),
                QRectF((background->scenePos() - area.topLeft()) * zoom, item_rect.size() * zoom) };
            // Drawn a second time by the scene, a photo with transparency would come out darker.
            skipped.insert(background);
        }
    }

    QImage picture;
    {
        // The block ends with the drawing, so the selection and the background brush return before
        // the crop, even when run() throws.
        SelectionHiddenForRender no_selection(scene);
        picture = ExportRender(scene, area, QSize(width, height), std::move(photo), std::move(skipped)).run();
    }

    // Cropped and laid on white where it lies, on workers: the picture is the only copy the
    // render makes.
    QImage result;
    // Capturing by reference holds because this call returns only after the worker has ended.
    ExportRender::run_beside_event_loop([&] {
        // The bounds have to be read before flattening, which sets each alpha in the kept area to
        // 255 and so erases the difference between drawn and empty pixels.
        const QRect crop = opaque_bounds(picture, PROJECT_EXPORT_ALPHA_PADDING);
        // A fully transparent picture has no valid bounds; it is then kept whole and comes out
        // white.
        const QRect kept = crop.isValid() ? crop : picture.rect();
        // Moved so that flatten_on_white holds the only reference to the pixels; a second one
        // would make its first write copy the whole picture.
        result = flatten_on_white(std::move(picture), kept);
    });
    // Thrown rather than returned, so that create_final_image_for_export records it as a render
    // failure.
    if (result.isNull())
        throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué."));
    return result;
}

// Compares free memory with the estimate plus its margin. An unknown amount gives the same default
// result as enough memory, so a query that fails does not block the export.
ExportService::MemoryCheck ExportService::check_available_memory(quint64 estimated_bytes, double safety_margin) const
{
    const std::optional<quint64> available
        = free_memory_query_ ? free_memory_query_() : available_physical_memory_bytes();
    if (!available) {
        logger().warning(QStringLiteral("Impossible de vérifier la mémoire disponible"));
        return {};
    }
    // The margin is a fraction of the estimate: 200 MB with a margin of 0.25 requires 250 MB.
    const double required = double(estimated_bytes) * (1.0 + safety_margin);
    if (double(*available) >= required)
        return {};
    return { false,
        QStringLiteral("Mémoire insuffisante pour l'export.\n\n"
                       "Mémoire disponible\u00a0: %1 MB\n"
                       "Mémoire requise (avec marge)\u00a0: %2 MB\n\n"
                       "Veuillez réduire la résolution d'export ou fermer d'autres applications.")
            .arg(double(*available) / BYTES_PER_MB, 0, 'f', 1)
            .arg(required / BYTES_PER_MB, 0, 'f', 1) };
}

// Unites the scene rectangles of the visible objects that show a record, then of the visible photo
// and plan. Returns none as soon as one object is out of bounds, which the caller turns into a
// refusal; an empty rectangle is still an answer.
std::optional<QRectF> ExportService::content_rect(
    QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay)
{
    QRectF content;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item == background || !item->isVisible())
            continue;
        const auto *shown = dynamic_cast<const AnnotationRecordItem *>(item);
        // Items that show no record do not widen the picture, although the render still paints
        // those that fall inside its area.
        if (!shown || !shown->displayed_record())
            continue;
        const QRectF rect = item->sceneBoundingRect();
        // Tested before the area: a rectangle of infinite or undefined size has none to show.
        if (!is_renderable(rect)) {
            // The id is logged as it is when it is a string, and as JSON text for any other type,
            // since reading a non-string as a string would throw.
            const Json id = shown->displayed_record()->get_field("id");
            logger().warning(QStringLiteral("Export refusé : l'objet %1 est hors limites (%2, %3, %4 x %5)")
                                 .arg(QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump()))
                                 .arg(rect.x())
                                 .arg(rect.y())
                                 .arg(rect.width())
                                 .arg(rect.height()));
            return std::nullopt;
        }
        if (positive_area(rect))
            content = content.isNull() ? rect : content.united(rect);
    }
    // The photo and the plan are not tested one by one as the objects are; render() tests the
    // united rectangle instead.
    const auto unite = [&content](const QRectF &rect) {
        if (positive_area(rect))
            content = content.isNull() ? rect : content.united(rect);
    };
    if (background && background->isVisible())
        unite(background->sceneBoundingRect());
    if (overlay && overlay->scene() == scene && overlay->isVisible())
        unite(overlay->sceneBoundingRect());
    // Nothing visible has an area: the photo's rectangle is used, or that of all items when there
    // is no photo. It may still be empty, and compute_geometry then gives at least one pixel per
    // side.
    if (!positive_area(content))
        content = background ? background->sceneBoundingRect() : scene->itemsBoundingRect();
    return content;
}

// Names the element that sticks out furthest from the photo, for the question about shrinking it.
// Returns an empty string when nothing goes beyond the photo's edges.
QString ExportService::farthest_from_photo(
    QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay)
{
    if (!scene || !background)
        return {};
    const QRectF photo = background->sceneBoundingRect();
    // The largest overhang on any one side, or 0 for a rectangle inside the photo. For a photo
    // spanning 0 to 100 both ways, a rectangle from x = 80 to x = 250 within its height gives 150.
    const auto outside = [&photo](const QRectF &rect) {
        return std::max({ 0.0, photo.left() - rect.left(), rect.right() - photo.right(), photo.top() - rect.top(),
            rect.bottom() - photo.bottom() });
    };
    QString farthest;
    double reach = 0.0;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item == background || !item->isVisible())
            continue;
        const auto *shown = dynamic_cast<const AnnotationRecordItem *>(item);
        const std::shared_ptr<AnnotationRecord> record = shown ? shown->displayed_record() : nullptr;
        if (!record || !positive_area(item->sceneBoundingRect()))
            continue;
        // Strictly greater, so at equal distances the object met first is kept.
        if (const double beyond = outside(item->sceneBoundingRect()); beyond > reach) {
            reach = beyond;
            farthest = mark_designation(*record);
        }
    }
    if (overlay && overlay->scene() == scene && overlay->isVisible()) {
        if (outside(overlay->sceneBoundingRect()) > reach)
            farthest = QStringLiteral("le plan");
    }
    return farthest;
}

// Asks whether to export with the photo reduced to `kept` of its size. Returns true without asking
// when no window can carry the question, and sets declined_ on a refusal.
bool ExportService::photo_shrink_accepted(
    QGraphicsScene *scene, QGraphicsPixmapItem *background, QGraphicsPixmapItem *overlay, double kept)
{
    const QString cause = farthest_from_photo(scene, background, overlay);
    // Rounded down and held between 1 and 99, so the message never announces 0 % or an unchanged
    // photo: 0.625 gives 62, and 0.004 gives 1.
    const int percent = std::clamp(int(std::floor(kept * 100.0)), 1, 99);
    const QString what = cause.isEmpty() ? QStringLiteral("un élément") : cause;
    QWidget *window = project_manager_ ? project_manager_->main_window() : nullptr;
    if (!window)
        window = QApplication::activeWindow();
    if (!window) {
        logger().warning(QStringLiteral("Export : la photo est réduite à %1 % de sa taille pour inclure %2")
                             .arg(QString::number(percent), what));
        return true;
    }
    MessageBoxRequest question;
    question.parent = window;
    question.icon = QMessageBox::Warning;
    question.title = QStringLiteral("Photo réduite à l'export");
    question.text
        = QStringLiteral("Pour inclure %1, qui s'étend loin de la photo, l'export réduirait la photo à %2\u00a0% de "
                         "sa taille.\n\nDéplacez, réduisez ou supprimez cet élément, "
                         "puis exportez de nouveau.\n\nVoulez-vous exporter quand même\u00a0?")
              .arg(what, QString::number(percent));
    question.buttons = {
        { QStringLiteral("Oui"), QMessageBox::YesRole, QMessageBox::Yes },
        { QStringLiteral("Non"), QMessageBox::NoRole, QMessageBox::No },
    };
    // Position 1 is \"Non\", so neither the default button nor the escape button accepts the
    // reduction.
    question.default_button = 1;
    question.escape_button = 1;
    if (run_message_box(question) == 0)
        return true;
    declined_ = true;
    emit project_manager_->project_signals->toast_warning(
        QStringLiteral("Export annulé\u00a0: la photo aurait été réduite à %1\u00a0%").arg(percent));
    return false;
}

// Tests the four edges rather than position and size, so a width that carries a valid left edge
// too far is caught by the right one. An empty rectangle within the limit passes.
bool ExportService::is_renderable(const QRectF &content)
{
    const auto within = [](double value) { return std::isfinite(value) && std::abs(value) <= SCENE_COORDINATE_LIMIT; };
    return within(content.left()) && within(content.top()) && within(content.right()) && within(content.bottom());
}

// Adds the margin, multiplies by the factor, then applies one reduction to both sides so that
// proportions hold.
ExportService::Geometry ExportService::compute_geometry(const QRectF &content, int factor)
{
    Geometry geometry;
    geometry.area = content.adjusted(
        -PROJECT_EXPORT_MARGIN, -PROJECT_EXPORT_MARGIN, PROJECT_EXPORT_MARGIN, PROJECT_EXPORT_MARGIN);
    // At least 1, which keeps the divisions below away from zero.
    const double w0 = std::max(1.0, geometry.area.width() * factor);
    const double h0 = std::max(1.0, geometry.area.height() * factor);
    // The longer side decides, and nothing is ever enlarged. If w0 is twice MAX_EXPORT_SIDE and h0
    // equals it, the scale is 0.5 and the picture is MAX_EXPORT_SIDE wide and half as high.
    geometry.scale = std::min({ 1.0, MAX_EXPORT_SIDE / w0, MAX_EXPORT_SIDE / h0 });
    geometry.size = QSize(std::max(1, int(w0 * geometry.scale)), std::max(1, int(h0 * geometry.scale)));
    return geometry;
}

// Finds the smallest rectangle holding each pixel whose alpha is not zero, widened by `padding`
// and cut at the picture's edges. It reads four bytes per pixel, so the picture must have a 32-bit
// format with alpha.
QRect ExportService::opaque_bounds(const QImage &picture, int padding)
{
    const int width = picture.width();
    const int height = picture.height();
    // Where the alpha byte of a pixel lies in memory.
    const bool alpha_last = Q_BYTE_ORDER == Q_LITTLE_ENDIAN || picture.format() == QImage::Format_RGBA8888
        || picture.format() == QImage::Format_RGBA8888_Premultiplied;
    // ARGB32 is stored as a native 32-bit word, so its alpha is byte 3 on a little-endian machine
    // and byte 0 on a big-endian one; the RGBA8888 formats fix the byte order.
    const int alpha = alpha_last ? 3 : 0;
    int left = width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uchar *line = picture.constScanLine(y) + alpha;
        int first = -1;
        for (int x = 0; x < width; ++x) {
            if (line[x * 4] != 0) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = width - 1;
        // Needs no lower limit: the row has a non-transparent pixel at `first`, where the scan
        // stops at the latest.
        while (line[last * 4] == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {};
    // Both corners are included. Drawn columns 10 to 19 with a padding of 4 give columns 6 to 23,
    // which is 18 pixels, if the picture extends that far.
    return QRect(QPoint(left, top), QPoint(right, bottom))
        .adjusted(-padding, -padding, padding, padding)
        .intersected(picture.rect());
}

// Rewrites the pixels of `area` in place as opaque RGBX and returns that part without copying it.
// `area` must lie inside the picture, since the pointers are computed from it unchecked. Returns
// null for an empty input or when a conversion fails.
QImage ExportService::flatten_on_white(QImage picture, const QRect &area)
{
    if (picture.isNull() || area.isEmpty())
        return {};
    const int width = area.width();
    const qsizetype line_bytes = picture.bytesPerLine();
    // Any detaching happens here, before the threads start; they then share this raw pointer and
    // write to separate rows. An area starting at row 10, column 20 begins 10 * line_bytes + 80
    // bytes in.
    uchar *const first_pixel = picture.bits() + qsizetype(area.top()) * line_bytes + qsizetype(area.left()) * 4;
    // Bands on several threads, each FLATTEN_ROWS at a time; a band that runs out of memory
    // leaves the whole picture null.
    std::atomic<bool> failed = false;
    ExportRender::for_each_band(area.height(), [&](int first, int count) {
        // Reading `failed` before each group of rows lets the other bands stop early once one has
        // failed.
        for (int top = first; top < first + count && !failed; top += FLATTEN_ROWS) {
            const int rows = std::min(FLATTEN_ROWS, first + count - top);
            uchar *const rows_start = first_pixel + qsizetype(top) * line_bytes;
            // Qt's own unpremultiplication, a few rows at a time: the colours an RGBA copy of
            // the whole picture would hold, without that copy.
            const QImage straight = QImage(rows_start, width, rows, line_bytes, QImage::Format_ARGB32_Premultiplied)
                                        .convertToFormat(QImage::Format_RGBA8888);
            // The conversion yields separate memory, which is why the original rows can be
            // overwritten below while `straight` is read; a null result means that memory was not
            // obtained.
            if (straight.isNull()) {
                failed = true;
                return;
            }
            for (int y = 0; y < rows; ++y) {
                const uchar *source = straight.constScanLine(y);
                uchar *target = rows_start + qsizetype(y) * line_bytes;
                for (int x = 0; x < width; ++x, source += 4, target += 4) {
                    const unsigned alpha = source[3];
                    // What white contributes, times 255. For a colour of 100 with alpha 128: 100 *
                    // 128 + 255 * 127 + 127 = 45312, and dividing by 255 gives 177. With alpha 0
                    // the result is 255, pure white.
                    const unsigned white = 255u * (255u - alpha);
                    // Source over white, rounded to nearest.
                    target[0] = uchar((source[0] * alpha + white + 127u) / 255u);
                    target[1] = uchar((source[1] * alpha + white + 127u) / 255u);
                    target[2] = uchar((source[2] * alpha + white + 127u) / 255u);
                    target[3] = 255;
                }
            }
        }
    });
    // Some rows may already be RGBX while others are still premultiplied, so the picture is
    // dropped whole.
    if (failed)
        return {};
    // Only the label changes, as the bytes were already written in this order. Pixels outside
    // `area` were not converted and would show wrong colours, so they must not be part of the
    // result.
    picture.reinterpretAsFormat(QImage::Format_RGBX8888);
    if (area == picture.rect())
        return picture;
    // The area itself, over the picture's own pixels, which live as long as it does.
    auto *owner = new QImage(std::move(picture));
    // The returned image points into the owner's memory, and the cleanup function deletes the
    // owner when the last image sharing that memory goes. The full line length stays as the stride
    // because the rows still lie in the wider picture.
    return QImage(
        owner->bits() + (first_pixel - owner->constBits()), width, area.height(), line_bytes, QImage::Format_RGBX8888,
        [](void *image) { delete static_cast<QImage *>(image); }, owner);
}

#include "moc_export_service.cpp"
