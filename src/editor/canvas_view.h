#pragma once

#include "editor/canvas_drop_target.h"
#include "editor/canvas_paint_layer.h"
#include "editor/viewport_controller.h"
#include "editor/zoom_settling.h"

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
class QGraphicsScene;

// The canvas of both tabs: zoom by the wheel about the pointer, pan with the middle or right
// button, every other mouse event to the active tool of its tab, keys first to the window's
// shortcut manager, images dropped on it becoming the project's background (CanvasDropTarget),
// and the name of the active layer in the bottom-left corner. A paint layer plugged in may paint
// its frames otherwise (CanvasPaintLayer). Interface thread only.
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

    // Hands the frames first to `layer` (null: none, the items paint themselves), which the
    // canvas owns from then on; the one before is dropped.
    void set_paint_layer(std::unique_ptr<CanvasPaintLayer> layer);
    CanvasPaintLayer *paint_layer() const { return _paint_layer.get(); }
    // Whether the last frame was painted by the paint layer (for tests).
    bool paint_layer_shown() const { return _paint_layer_shown; }

    // While withheld, the canvas paints its background alone, no item: a project whose marks
    // reach the scene before its photo is placed shows nothing until it is.
    void set_items_withheld(bool withheld);
    bool items_withheld() const { return _items_withheld; }

    // The canvas's own background and foreground (the layer label) and Qt's painting of items,
    // for a paint layer that paints a frame itself.
    void paint_background(QPainter *painter, const QRectF &rect) { drawBackground(painter, rect); }
    void paint_foreground(QPainter *painter, const QRectF &rect) { drawForeground(painter, rect); }
    void draw_items_plainly(
        QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
    {
        QGraphicsView::drawItems(painter, count, items, options);
    }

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
    void note_right_press(const QMouseEvent *event);
    void note_right_travel(const QMouseEvent *event);
    bool release_ends_right_click(const QMouseEvent *event);
    // Whether the paint layer draws its own picture through render() now.
    bool drawing_paint_layer() const;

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
    CanvasDropTarget _drop_target;
    std::unique_ptr<CanvasPaintLayer> _paint_layer;
    bool _paint_layer_shown = false;
    bool _items_withheld = false;
};
