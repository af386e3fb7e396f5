#pragma once

#include "editor/canvas_paint_layer.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class CanvasMarksLayer;
class InteractiveGraphicsView;

// Paints the annotation canvas's frames from the settled marks' one picture of the viewport
// (CanvasMarksLayer) instead of painting each item at every frame: thousands of marks would
// otherwise cost several times the photo under them. Not while a zoom settles: each of its
// frames would draw the layer anew; the marks then show from the picture of the zoom before,
// scaled, while the picture for the new zoom is drawn a few marks at a time. Interface thread
// only.
class CanvasMarksPainter : public CanvasPaintLayer
{
public:
    // Paints for `canvas`, which owns the painter (set_paint_layer), over the canvas's scene.
    explicit CanvasMarksPainter(InteractiveGraphicsView &canvas);
    ~CanvasMarksPainter() override;

    bool paint_frame(QPaintEvent *event, bool settling) override;
    void note_plain_frame() override;
    void restyled() override;
    bool drawing_own_picture() const override { return drawing_marks_layer_; }
    void draw_items(
        QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[]) override;
    ZoomSettling::Refined refine() override;

private:
    // The items painted under the marks layer, or none when the frame must paint the items.
    std::optional<QList<QGraphicsItem *>> marks_layer_underlay() const;
    // Paints the frame from the marks layer, drawing the layer first when it does not hold this
    // view; false, with nothing painted, when the frame must paint the items as usual.
    bool paint_from_marks_layer(QPaintEvent *event);
    // While a zoom settles: the frame from the layer drawn at the zoom before, scaled; false,
    // with nothing painted, when the layer holds none.
    bool paint_zoom_from_marks_layer(QPaintEvent *event);
    void paint_over_underlay(
        QPaintEvent *event, const QList<QGraphicsItem *> &underlay, const std::function<void(QPainter &)> &marks);
    // The marks alone within `area` of the viewport, as a picture of its size; from their
    // pictures of another zoom where they keep one (while a zoom settles).
    QImage draw_marks_layer(const QRect &area, qreal ratio, bool from_kept_pictures = false);

    InteractiveGraphicsView &canvas_;
    std::unique_ptr<CanvasMarksLayer> marks_layer_;
    // While the layer is drawn: the marks alone, without the background and the label.
    bool drawing_marks_layer_ = false;
};
