#include "project/export_render.h"

#include "foundation/app_errors.h"
#include "foundation/direct_paint_scope.h"
#include "foundation/qt_safety.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/export_compositor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <future>
#include <vector>

namespace {

// Bands of the pixel passes: enough to keep every core busy, each a few rows at least.
constexpr int MAX_BANDS = 16;
constexpr int MIN_BAND_ROWS = 64;

void set_render_hints(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The painter's state kept for the length of an item's paint, given back whatever the paint
// raises.
class SavedPainterState
{
public:
    explicit SavedPainterState(QPainter &painter)
        : painter_(painter)
    {
        painter_.save();
    }
    ~SavedPainterState() { painter_.restore(); }
    SavedPainterState(const SavedPainterState &) = delete;
    SavedPainterState &operator=(const SavedPainterState &) = delete;

private:
    QPainter &painter_;
};

} // namespace

ExportRender::ExportRender(QGraphicsScene *scene, const QRectF &area, QSize size, std::optional<Background> background,
    QSet<const QGraphicsItem *> skipped)
    : scene_(scene)
    , area_(area)
    , size_(size)
    , background_(std::move(background))
    , skipped_(std::move(skipped))
{
    // As QGraphicsScene::render maps its source into its target with the proportions kept.
    const double ratio = std::min(size.width() / area.width(), size.height() / area.height());
    transform_ = QTransform::fromTranslate(-area.left(), -area.top()) * QTransform::fromScale(ratio, ratio);
}

void ExportRender::run_beside_event_loop(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QFuture<void> future = QtConcurrent::run([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    else
        // The window gets its turn however quick the work: its repaints, its timers.
        QCoreApplication::processEvents();
    future.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
}

void ExportRender::for_each_band(int rows, const std::function<void(int, int)> &work)
{
    const int threads = std::clamp(QThread::idealThreadCount(), 1, MAX_BANDS);
    const int bands = std::clamp(rows / MIN_BAND_ROWS, 1, threads);
    std::vector<std::future<void>> running;
    running.reserve(std::size_t(bands));
    for (int band = 1; band < bands; ++band) {
        const int first = int(qint64(rows) * band / bands);
        const int end = int(qint64(rows) * (band + 1) / bands);
        running.push_back(std::async(std::launch::async, [&work, first, end] { work(first, end - first); }));
    }
    // This thread takes the first band itself; every band is waited for before any failure
    // leaves, since they all write into the caller's picture.
    std::exception_ptr failure;
    try {
        work(0, int(qint64(rows) / bands));
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void> &band : running) {
        try {
            band.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QImage ExportRender::rows_of(QImage &picture, int first, int count)
{
    return QImage(picture.bits() + qsizetype(first) * picture.bytesPerLine(), picture.width(), count,
        picture.bytesPerLine(), picture.format());
}

QImage ExportRender::run()
{
    picture_ = QImage(size_, QImage::Format_ARGB32_Premultiplied);
    if (picture_.isNull())
        throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué."));
    // Detached once, here: the worker's passes write through views of its memory.
    picture_.bits();
    // The photo is drawn on the worker while this thread draws the first items; their layers
    // wait behind it there, so the order of the result is that of the scene.
    ExportCompositor compositor(picture_, [this](QImage &picture) { draw_background(picture); });
    paint_items(compositor);
    wait_beside_event_loop([&compositor] { return compositor.laid_within(WAIT_STEP_MS); });
    compositor.finish();
    return std::move(picture_);
}

void ExportRender::wait_beside_event_loop(const std::function<bool()> &done)
{
    // Waits in short steps, the window getting its turn between them.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ExportRender::paint_items(ExportCompositor &compositor)
{
    const QList<Step> steps = plan_steps();
    // What an item paints straight onto the picture lands over what lies below it only once
    // the worker has laid that.
    const auto must_wait = [&](qsizetype step) {
        return (steps[step].in_place && !compositor.laid_within(0)) || compositor.backlog_bytes() > MAX_BACKLOG_BYTES;
    };
    qsizetype next = 0;
    QElapsedTimer slice;
    // A failed worker ends the export: its error is told by finish().
    while (next < steps.size() && !compositor.failed()) {
        if (steps[next].in_place)
            wait_beside_event_loop([&compositor] { return compositor.laid_within(WAIT_STEP_MS); });
        else if (compositor.backlog_bytes() > MAX_BACKLOG_BYTES)
            wait_beside_event_loop(
                [&compositor] { return compositor.backlog_within(MAX_BACKLOG_BYTES / 2, WAIT_STEP_MS); });
        slice.start();
        {
            QPainter painter(&picture_);
            set_render_hints(painter);
            const DirectPaintScope direct(&picture_, &compositor);
            do {
                paint_step(painter, steps[next], compositor);
                ++next;
            } while (next < steps.size() && slice.nsecsElapsed() < qint64(SLICE_MS * 1e6) && !must_wait(next));
        }
        if (next < steps.size())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ExportRender::draw_background(QImage &picture)
{
    const int height = picture.height();
    QImage photo;
    if (background_) {
        photo = background_image::apply_adjustments(background_->image, background_->adjustments);
        // Read from every band at once: made read-only here, once.
        photo.constBits();
    }
    for_each_band(height, [&](int first, int count) {
        QImage rows = rows_of(picture, first, count);
        rows.fill(Qt::transparent);
        if (photo.isNull())
            return;
        QPainter painter(&rows);
        set_render_hints(painter);
        painter.translate(0, -first);
        painter.drawImage(background_->target, photo);
    });
}

QList<ExportRender::Step> ExportRender::plan_steps() const
{
    QList<Step> steps;
    if (!scene_)
        return steps;
    // As QGraphicsScene::render draws: the items over the area, lowest first, each top-level
    // item with its parts the first time one of them comes.
    const QList<QGraphicsItem *> found
        = scene_->items(area_, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder, QTransform());
    QSet<const QGraphicsItem *> listed;
    const int bands = (picture_.height() + BAND_ROWS - 1) / BAND_ROWS;
    for (QGraphicsItem *item : found) {
        QGraphicsItem *top = item->topLevelItem();
        if (listed.contains(top))
            continue;
        listed.insert(top);
        if (skipped_.contains(top))
            continue;
        const QRectF device = (top->sceneTransform() * transform_).mapRect(top->boundingRect());
        const auto *record_item = dynamic_cast<const AnnotationRecordItem *>(top);
        const bool shows_record = record_item != nullptr;
        if (!shows_record && top->childItems().isEmpty() && device.width() * device.height() > BANDED_ITEM_PIXELS) {
            const int first = std::clamp(int(device.top()) / BAND_ROWS, 0, bands);
            const int end = std::clamp(int(device.bottom()) / BAND_ROWS + 1, 0, bands);
            for (int band = first; band < end; ++band)
                steps.push_back({ top, band, true });
        } else {
            steps.push_back({ top, -1, !(record_item && record_item->keeps_layer_order()) });
        }
    }
    return steps;
}

bool ExportRender::still_there(const QGraphicsItem *item) const
{
    return scene_ && is_qt_object_valid(item, scene_) && item->scene() == scene_.data();
}

void ExportRender::paint_step(QPainter &painter, const Step &step, LayerSink &layers)
{
    if (!still_there(step.item))
        return;
    if (step.band < 0) {
        paint_subtree(painter, step.item, layers);
        return;
    }
    painter.save();
    painter.setClipRect(QRect(0, step.band * BAND_ROWS, picture_.width(), BAND_ROWS));
    paint_subtree(painter, step.item, layers);
    painter.restore();
}

void ExportRender::paint_subtree(QPainter &painter, QGraphicsItem *item, LayerSink &layers)
{
    if (!item->isVisible() || skipped_.contains(item))
        return;
    const QList<QGraphicsItem *> children = item->childItems();
    const auto behind = [](const QGraphicsItem *child) {
        return (child->flags() & QGraphicsItem::ItemStacksBehindParent) || child->zValue() < 0;
    };
    for (QGraphicsItem *child : children) {
        if (behind(child))
            paint_subtree(painter, child, layers);
    }
    if (!(item->flags() & QGraphicsItem::ItemHasNoContents)) {
        QStyleOptionGraphicsItem option;
        option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        option.rect = item->boundingRect().toAlignedRect();
        option.exposedRect = item->boundingRect();
        // An annotation item hands what it can to the worker and waits itself for the rest; any
        // other paints in place.
        const auto *record_item = dynamic_cast<const AnnotationRecordItem *>(item);
        if (!(record_item && record_item->keeps_layer_order()))
            layers.wait_until_laid();
        const SavedPainterState saved(painter);
        painter.setWorldTransform(item->sceneTransform() * transform_);
        painter.setOpacity(item->effectiveOpacity());
        item->paint(&painter, &option, nullptr);
    }
    for (QGraphicsItem *child : children) {
        if (!behind(child))
            paint_subtree(painter, child, layers);
    }
}
