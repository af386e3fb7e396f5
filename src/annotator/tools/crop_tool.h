#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"

#include <QColor>
#include <QGraphicsRectItem>
#include <QPointF>

#include <optional>

// The annotation tool that crops the photo: a left drag draws a blue rubber rectangle; on
// release a rectangle of at least MIN_SIZE pixels both ways is confirmed by the user and cropped
// through the history, after which the edit tool comes back. A smaller one is dropped with
// the tool still active.
class CropTool : public BaseTool
{
public:
    static constexpr qreal MIN_SIZE = 10;
    static constexpr qreal PEN_WIDTH = 2;
    static constexpr int FILL_ALPHA = 40;
    static QColor rubber_colour() { return QColor(96, 165, 250); }

    using BaseTool::BaseTool;
    ~CropTool() override;

    void activate() override;
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;

    // The rubber rectangle while dragging, else null.
    QGraphicsRectItem *rubber_rect() const { return rubber_.get(); }

private:
    void reset();
    void return_to_default_tool();

    std::optional<QPointF> press_point_;
    GraphicsItemPointer<QGraphicsRectItem> rubber_;
};
