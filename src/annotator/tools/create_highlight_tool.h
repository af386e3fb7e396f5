#pragma once

#include "annotator/items/annotator_highlight_item.h"
#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

// The colour and opacity new highlights take.
struct HighlightStyle
{
    QString color_hex;
    int alpha = 0;
};

// Draws translucent highlights: a polygon click by click (a double click, or a switch of tool
// or tab, finishes it), or a rectangle or an ellipse by one drag. The shape mode is the
// annotation tab's, read at every event; each finished highlight is one add command, and the
// tool stays ready for the next.
class CreateHighlightTool : public BaseTool
{
public:
    // The highlight panel's values; none while no such panel is there.
    using StyleSource = std::function<std::optional<HighlightStyle>()>;
    // Where the shape mode comes from; by default the annotation tab's.
    using ModeSource = std::function<QString()>;

    // A drag shorter than this (Manhattan) is a slip, not a rectangle.
    static constexpr double MIN_DRAG_LENGTH = 5.0;

    explicit CreateHighlightTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    ~CreateHighlightTool() override;

    void activate() override;
    // Drops the drawing and the preview and clears the status text. Mouse tracking stays on:
    // the canvas keeps it for every tool.
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;
    void on_double_click(QMouseEvent *event) override;
    // Creates the highlight drawn so far when it is complete enough; otherwise drops it.
    void finalize_drawing() override;
    // A polygon with a vertex placed; a rectangle or an ellipse is a held drag, no drawing.
    bool has_drawing_in_progress() const override { return !points_.isEmpty() && !start_point_; }

    void update_preview();

    // The panel that shows the highlight style hands its values over here.
    void set_style_source(StyleSource source) { style_source_ = std::move(source); }
    void set_mode_source(ModeSource source) { mode_source_ = std::move(source); }

    // The panel's values, else the defaults every highlight record starts with.
    HighlightStyle current_style() const;
    // "polygon", "rectangle" or "ellipse".
    QString current_mode();

    const QList<QPointF> &points() const { return points_; }
    const std::optional<QPointF> &start_point() const { return start_point_; }
    HighlightItem *preview_item() const { return preview_.get(); }

private:
    void reset_drawing();
    void remove_preview();

    QList<QPointF> points_;
    std::optional<QPointF> start_point_;
    GraphicsItemPointer<HighlightItem> preview_;
    StyleSource style_source_;
    ModeSource mode_source_;
};
