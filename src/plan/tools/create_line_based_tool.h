#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"
#include "plan/tools/next_object_values.h"
#include "plan/tools/scene_walls.h"

#include <QGraphicsLineItem>
#include <QPointF>

#include <optional>

class PlanDrawerTab;
class RecordSchema;

// Draws an object defined by two points (stairs, dimension lines) with one press, drag and
// release. Stairs end on the plan grid; a dimension line's ends snap as a wall's do (a wall
// end near them on screen first, then the alignment of wall ends, a 45-degree direction, the
// grid), so that a dimension over a wall reads the wall's own length. A cyan dashed line shows
// the drag; the release adds one record, unless both ends fell on one point. Its width and
// colour are those set in the tool's panel, else the record's defaults.
class CreateLineBasedTool : public BaseTool, public NextObjectValues
{
public:
    static constexpr const char *STATUS_TEXT = "Cliquez-glissez pour dessiner la ligne.";
    static constexpr double PREVIEW_WIDTH = 2.0;

    // Where the ends of the line go.
    enum class Ends {
        Grid,
        AsWalls,
    };

    // `model_class` is the kind created (StairsModel or DimensionLineModel); it must have `id`,
    // `p1` and `p2`. The grid step is the owner's.
    CreateLineBasedTool(
        PlanDrawerTab *owner, const ToolServices &services, const RecordSchema *model_class, Ends ends = Ends::Grid);
    ~CreateLineBasedTool() override;

    void activate() override;
    // Drops the drag in progress without creating anything.
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;

    // Each coordinate rounded to the nearest multiple of the grid step, halves to the even one.
    QPointF get_snapped_pos(const QPointF &scene_point) const;
    // The end a pointer (scene point) gives, for a line from `start` (none for the press): the
    // grid point, or for Ends::AsWalls the point the wall tool would snap it to.
    QPointF end_at(const QPointF &pointer, const std::optional<QPointF> &start);

    const RecordSchema *model_class() const { return model_class_; }
    const std::optional<QPointF> &start_pos() const { return start_pos_; }
    // Null when no drag runs, also once a rebuild of the scene destroyed the line.
    QGraphicsLineItem *preview_line() const { return preview_line_.get(); }
    double grid_size() const { return grid_size_; }

protected:
    const RecordSchema *next_object_schema() const override { return model_class_; }
    Json next_object_fields() const override;

private:
    void remove_preview();

    PlanDrawerTab *plan_tab_;
    const RecordSchema *model_class_;
    Ends ends_;
    // The walls a dimension line snaps to.
    SceneWalls walls_;
    std::optional<QPointF> start_pos_;
    GraphicsItemPointer<QGraphicsLineItem> preview_line_;
    double grid_size_;
};
