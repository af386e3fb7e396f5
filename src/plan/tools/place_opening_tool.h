#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"
#include "plan/tools/double_click_release_filter.h"
#include "plan/tools/next_object_values.h"

#include <QGraphicsItem>
#include <QPointF>

#include <memory>

class OpeningModel;
class PlanDrawerTab;
class RecordSchema;
class WallItem;

// Sets a door or a window into the wall nearest the pointer. While the pointer is within
// reach of a wall, a live opening sits on the wall's axis, turned and as thick as the wall; a
// click adds an opening there. Nothing snaps to the grid. The width, style and colour are the
// preferred ones unless the user set others in the tool's panel.
class PlaceOpeningTool : public BaseTool, public NextObjectValues
{
public:
    // Plan units; the catch zone is strictly closer than this.
    static constexpr double MAX_WALL_DISTANCE = 30.0;
    // The widths of new openings when the settings give none, in real centimetres (the
    // preferences' unit).
    static constexpr double DEFAULT_DOOR_WIDTH_CM = 80.0;
    static constexpr double DEFAULT_WINDOW_WIDTH_CM = 100.0;
    static constexpr const char *PREVIEW_ID = "preview";

    // The wall found near a point: the point on its axis, its direction (degrees, clockwise on
    // screen) and its thickness. `wall` is null when no wall is near enough.
    struct WallSegmentHit
    {
        WallItem *wall = nullptr;
        QPointF point;
        double angle = 0.0;
        double thickness = 0.0;
    };

    // `opening_model_class` is DoorModel's or WindowModel's table.
    PlaceOpeningTool(PlanDrawerTab *owner, const ToolServices &services, const RecordSchema *opening_model_class);
    ~PlaceOpeningTool() override;

    // Drops the preview; the next move builds a new one.
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    // Adds a copy of the preview, or an opening on the wall near the release point; nothing
    // for the release that ends a double click, whose first click already placed one.
    void on_release(QMouseEvent *event) override;
    void on_double_click(QMouseEvent *event) override;

    // The wall of the scene whose axis segment passes nearest the point, strictly closer than
    // `max_distance`; on equal distances the topmost wall wins.
    WallSegmentHit _find_closest_wall_segment(const QPointF &point, double max_distance = MAX_WALL_DISTANCE);
    // The width of a new opening of the tool's kind in plan units, from the preference in
    // centimetres.
    double opening_width() const;

    const RecordSchema *opening_model_class() const { return opening_model_class_; }
    // Null while no preview shows, also once a rebuild of the scene destroyed it.
    QGraphicsItem *preview_item() const { return preview_item_.get(); }

protected:
    const RecordSchema *next_object_schema() const override { return opening_model_class_; }
    Json next_object_fields() const override;

private:
    std::shared_ptr<OpeningModel> make_opening(const QString &id, const WallSegmentHit &hit);
    void remove_preview();

    PlanDrawerTab *plan_tab_;
    const RecordSchema *opening_model_class_;
    GraphicsItemPointer<QGraphicsItem> preview_item_;
    std::shared_ptr<OpeningModel> preview_record_;
    // The next object's map when the preview was made.
    Json preview_basis_;
    DoubleClickReleaseFilter double_clicks_;
};
