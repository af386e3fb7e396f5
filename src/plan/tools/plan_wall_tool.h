#pragma once

#include "editor/tools/base_tool.h"
#include "editor/tools/key_validated_tool.h"
#include "foundation/constants.h"
#include "foundation/qt_safety.h"
#include "plan/tools/next_object_values.h"
#include "plan/tools/scene_walls.h"
#include "plan/tools/wall_feedback_label.h"
#include "plan/tools/wall_snapping.h"

#include <QColor>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QList>
#include <QPointF>

#include <array>
#include <memory>

class PlanDrawerTab;
class WallModel;

// The plan's wall tool (`tool_wall`): chains of walls, click after click, each starting where
// the last ended. Every point snaps to an existing wall end, else to the alignment of wall ends,
// else to a 45-degree direction, else to the grid; while a chain is open, a dashed preview, a
// marker, guides and a length label follow the pointer. Each wall is one history entry; its
// thickness is the preferred one unless the user set another in the tool's panel.
class CreateWallTool : public BaseTool, public KeyValidatedTool, public NextObjectValues
{
public:
    static constexpr int SNAP_DISTANCE_PIXELS = PLAN_SNAP_DISTANCE_PIXELS;
    static constexpr int ANGLE_SNAP_DEGREES = PLAN_ANGLE_SNAP_DEGREES;
    static constexpr double PIXELS_PER_METER = ::PIXELS_PER_METER;
    // The thickness of new walls when the settings give none, in real centimetres (the
    // preference's unit): 4 plan units.
    static constexpr double DEFAULT_WALL_THICKNESS_CM = 8.0;
    // Where the label sits from the pointer, in scene units.
    static constexpr double LABEL_OFFSET = 15.0;
    // The guides run this far along their axis, both ways.
    static constexpr double GUIDE_REACH = 10000.0;
    static constexpr double INDICATOR_DIAMETER = 8.0;

    static constexpr double GUIDE_DEPTH = 90.0;
    static constexpr double PREVIEW_DEPTH = 95.0;
    static constexpr double INDICATOR_DEPTH = 100.0;
    static constexpr double LABEL_DEPTH = 110.0;
    static constexpr QColor PREVIEW_COLOR { 0x00, 0xA2, 0xE8 };

    static constexpr const char *FIRST_POINT_STATUS = "Cliquez pour placer le premier point du mur.";
    static constexpr const char *NEXT_POINT_STATUS
        = "Cliquez pour le point suivant, Clic Droit ou Échap pour terminer.";

    // `owner` is the plan tab, whose grid step the tool keeps.
    CreateWallTool(PlanDrawerTab *owner, const ToolServices &services);
    ~CreateWallTool() override;

    // Starts afresh (any chain dropped, the aids made anew) and shows the first-point hint.
    void activate() override;
    // Removes the aids, drops the chain and clears the hint. Mouse tracking stays on: the
    // canvas tracks the pointer for every tool.
    void deactivate() override;
    // Left: starts the chain, or adds a wall to the snapped point and goes on from it (a point
    // closer than half a grid step to the last is ignored). Right: ends the chain.
    void on_press(QMouseEvent *event) override;
    // While a chain is open: the preview, the aids and the label follow the snapped pointer.
    void on_move(QMouseEvent *event) override;
    // Escape ends the chain; other keys are left alone.
    void on_key_press(QKeyEvent *event) override;
    // The first press of the double click has added the last wall: ends the chain.
    void on_double_click(QMouseEvent *event) override;

    // From the chain's first point until it ends; the walls already added stay either way.
    bool has_drawing_in_progress() const override { return !points.isEmpty(); }

    // The snapped point for the pointer (scene point) and the chain's start point; shows the
    // marker and the guides the snap used, hides the others.
    QPointF get_snapped_pos(const QPointF &pointer, const QPointF &start);
    // p1 then p2 of every wall of the scene, topmost wall first; read from the scene again
    // only once a wall has changed.
    QList<QPointF> _get_existing_endpoints();
    // Makes the five aids, hidden, in the scene (removing any old ones); empties the chain.
    void _create_visual_aids();
    // Removes the aids still in the scene, forgets them all, empties the chain, clears the hint.
    void _cleanup_visual_aids();
    // Ends any chain: the aids are removed and made anew.
    void reset_tool_state();

    // The chain: its first point, then the end of every wall added since.
    QList<QPointF> points;
    int grid_size;
    GraphicsItemPointer<QGraphicsEllipseItem> snap_indicator;
    // [0] the vertical guide, [1] the horizontal guide.
    std::array<GraphicsItemPointer<QGraphicsLineItem>, 2> guide_lines;
    GraphicsItemPointer<WallFeedbackLabel> feedback_text;
    GraphicsItemPointer<QGraphicsLineItem> preview_line;

protected:
    const RecordSchema *next_object_schema() const override;
    Json next_object_fields() const override;

private:
    void discard_visual_aids();
    void press_left(const QPointF &pointer);
    void follow_pointer(const QPointF &pointer);
    void add_wall(const QPointF &from, const QPointF &to);
    // Plan units, from the preference in centimetres.
    double wall_thickness() const;
    void hide_guides();
    WallSnapRules snap_rules() const;

    PlanDrawerTab *plan_tab_;
    SceneWalls walls_;
};
