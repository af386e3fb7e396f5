#pragma once

#include "project/image_adjustment_settings.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>

class ExportCompositor;
class LayerSink;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;

// The picture of an export, drawn without freezing the window: the pixel passes (the photo at
// full resolution and its adjustments, the crop and the flattening) run on worker threads, and
// the scene's items, which only the interface thread may paint, are painted a few at a time,
// each step within SLICE_MS, the event loop running between steps so that the window repaints
// and its spinner turns. An item that can be drawn as one picture is drawn into a picture of its
// own, which a worker (ExportCompositor) lays, over its shadow, in stacking order while this
// thread draws the next, and while the photo is still being drawn; what paints in place waits
// for what lies below it. The caller keeps the scene from changing meanwhile (the loading
// overlay holds back the window's input); an item that goes all the same is skipped. The
// pixels are those QGraphicsScene::render gives for the same area and size: every visible
// item in stacking order, with its parts, on a direct-paint device (DirectPaintScope): no
// selection shows, and the items keep no pictures of the export's scale. Interface thread only.
class ExportRender
{
public:
    // Interface-thread time a step may take; one item is painted whatever it costs. Shorter
    // than a frame or two: the compositor's workers share the cores meanwhile, so a step and
    // the window's turn after it may each take longer than their own work.
    static constexpr double SLICE_MS = 12.0;
    // An item that shows no record and covers more device pixels than this (the plan, a photo
    // drawn from its item) is painted band by band, a step each.
    static constexpr qint64 BANDED_ITEM_PIXELS = 1024 * 1024;
    static constexpr int BAND_ROWS = 128;
    // The items' layers not laid yet hold at most about this much: the items wait beyond it.
    static constexpr qsizetype MAX_BACKLOG_BYTES = qsizetype(64) * 1024 * 1024;
    // The longest the window waits for the workers between two turns of its own.
    static constexpr int WAIT_STEP_MS = 5;

    // The photo drawn first, whole, at its full resolution into `target` (picture pixels).
    struct Background
    {
        QImage image;
        ImageAdjustmentSettings adjustments;
        QRectF target;
    };

    // `area` of the scene into a picture of `size`, keeping its proportions as
    // QGraphicsScene::render does; `skipped` items are left out (a photo drawn as Background).
    ExportRender(QGraphicsScene *scene, const QRectF &area, QSize size, std::optional<Background> background,
        QSet<const QGraphicsItem *> skipped);

    // The picture (Format_ARGB32_Premultiplied, transparent where nothing is drawn), the events
    // running meanwhile. Throws OutOfMemoryError when the picture cannot be made, and what a
    // worker or an item raised; every worker has ended by then, and nothing is returned.
    QImage run();

    // Runs `work` on a worker thread, the interface's event loop running until it ends;
    // rethrows what it raised.
    static void run_beside_event_loop(const std::function<void()> &work);
    // Calls `work` (first row, row count) over the rows, split into bands run on several
    // threads at once, and waits for them all; rethrows the first failure.
    static void for_each_band(int rows, const std::function<void(int, int)> &work);
    // The rows [first, first + count) of the picture as an image of their own over the same
    // memory (the caller keeps the picture alive and detached).
    static QImage rows_of(QImage &picture, int first, int count);

private:
    struct Step
    {
        QGraphicsItem *item = nullptr;
        // The band of the picture, for an item painted band by band; -1 for the whole item.
        int band = -1;
        // Whether the item paints onto the picture itself (AnnotationRecordItem::keeps_layer_order),
        // once the worker has laid what lies below it.
        bool in_place = false;
    };

    void draw_background(QImage &picture);
    QList<Step> plan_steps() const;
    void paint_items(ExportCompositor &compositor);
    void paint_step(QPainter &painter, const Step &step, LayerSink &layers);
    void paint_subtree(QPainter &painter, QGraphicsItem *item, LayerSink &layers);
    static void wait_beside_event_loop(const std::function<bool()> &done);
    bool still_there(const QGraphicsItem *item) const;

    QPointer<QGraphicsScene> scene_;
    QRectF area_;
    QSize size_;
    QTransform transform_;
    std::optional<Background> background_;
    QSet<const QGraphicsItem *> skipped_;
    QImage picture_;
};
