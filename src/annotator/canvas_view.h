#pragma once

#include "annotator/viewport_controller.h"
#include "annotator/zoom_settling.h"

#include <QFont>
#include <QGraphicsView>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActiveToolSource;
class BaseTool;
class CanvasHost;
class CanvasMarksLayer;
class QGraphicsScene;
class QMimeData;
struct ReadFailure;

// The canvas of both tabs: zoom by the wheel about the pointer, pan with the middle or right
// button, every other mouse event to the active tool of its tab, keys first to the window's
// shortcut manager, images dropped on it becoming the project's background, and the name of the
// active layer in the bottom-left corner. Interface thread only.
class InteractiveGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int LABEL_MARGIN = 8;
    static constexpr int LABEL_CORNER_OFFSET = 10;

    // `tool_manager` gives the tool events go to and outlives the canvas (null: no tool ever).
    // `parent` is the window the canvas treats as its main window for status reports, keys and
    // right presses, wherever the shell later places the canvas.
    InteractiveGraphicsView(QGraphicsScene *scene, ActiveToolSource *tool_manager, QWidget *parent);
    ~InteractiveGraphicsView() override;

    // Text of the bottom-left label; an empty text draws none. Repaints only on a change.
    void setActiveLayerText(const QString &text);
    QString activeLayerText() const { return _active_layer_text; }
    // Where the label is drawn, in viewport pixels; empty without a text.
    QRect active_layer_label_rect() const;

    ViewportController &viewport_controller() { return *_viewport_controller; }
    // How the frames follow a zoom step (the controller notes each step there).
    ZoomSettling &zoom_settling() { return *_zoom_settling; }
    ActiveToolSource *tool_manager() const { return _tool_manager; }

    // The zoom in per cent to the main window's status bar (the controller's indicator).
    void report_zoom(double percent);
    // Reports the zoom when the scale differs from the one last reported. Run before every
    // repaint, so a fit or any other change of the transform reaches the status bar too.
    void report_zoom_if_changed();

    // Qt's own handling of a mouse event (rubber band, presses on items), for a tool that wants
    // it for an event the canvas handed to it.
    void default_mouse_press(QMouseEvent *event) { QGraphicsView::mousePressEvent(event); }
    void default_mouse_move(QMouseEvent *event) { QGraphicsView::mouseMoveEvent(event); }
    void default_mouse_release(QMouseEvent *event) { QGraphicsView::mouseReleaseEvent(event); }
    void default_mouse_double_click(QMouseEvent *event) { QGraphicsView::mouseDoubleClickEvent(event); }

    // "Ajuster à la vue": the rectangle, with a margin of FIT_MARGIN scene units, fills the view
    // at its aspect ratio. Nothing for an empty rectangle (a blank scene keeps its zoom).
    static constexpr double FIT_MARGIN = 50.0;
    void fit_scene_rect(const QRectF &bounds);

    // A right click for the tools: a right press released within the drag distance, having
    // panned nothing, then reaches the active tool as a right press (ending a wall chain,
    // finishing a room or zone outline). A right drag pans either way. Off by default; the
    // shell turns it on for both canvases.
    void set_right_click_to_tool(bool enabled) { _right_click_to_tool = enabled; }
    bool right_click_to_tool() const { return _right_click_to_tool; }

    // The image files a drop of URLs may load, by lower-case suffix.
    static bool is_droppable_image_path(const QString &path);

    // Shows the settled marks from one picture of the viewport (CanvasMarksLayer) instead of
    // painting each item at every frame; for the annotation canvas, whose thousands of marks
    // would otherwise cost several times the photo under them. Off by default. Not while a zoom
    // settles: each of its frames would draw the layer anew.
    void set_marks_layer_enabled(bool enabled);
    bool marks_layer_enabled() const { return _marks_layer != nullptr; }
    // Whether the last frame showed the marks from the layer (for tests).
    bool marks_layer_shown() const { return _marks_layer_shown; }

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void drawItems(
        QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[]) override;
    void scrollContentsBy(int dx, int dy) override;
    // A new theme restyles the canvas: the cached background still holds the old colour.
    void changeEvent(QEvent *event) override;

private:
    BaseTool *active_tool() const;
    CanvasHost *main_window_host() const;
    bool offer_key(QKeyEvent *event);
    bool handle_right_press(QMouseEvent *event);
    bool load_dropped_image(const QMimeData *data);
    // The one box of a dropped file that is no readable picture, with its reason.
    void report_unreadable_drop(const QString &path, const ReadFailure &failure);
    void note_right_press(const QMouseEvent *event);
    void note_right_travel(const QMouseEvent *event);
    bool release_ends_right_click(const QMouseEvent *event);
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
    // A slice of the layer for the new zoom, drawn off screen (ZoomSettling's refiner).
    ZoomSettling::Refined refine_marks_layer();

    // A right press that may still turn out to be a click.
    struct PendingRightClick
    {
        QPointF origin;
        QPoint scroll;
        bool dragged = false;
    };

    ActiveToolSource *_tool_manager;
    QPointer<QWidget> _main_window;
    std::unique_ptr<ViewportController> _viewport_controller;
    ZoomSettling *_zoom_settling;
    QString _active_layer_text;
    QFont _label_font;
    double _reported_zoom = 100.0;
    bool _right_click_to_tool = false;
    std::optional<PendingRightClick> _right_click;
    std::unique_ptr<CanvasMarksLayer> _marks_layer;
    // While the layer is drawn: the marks alone, without the background and the label.
    bool _drawing_marks_layer = false;
    bool _marks_layer_shown = false;
};
