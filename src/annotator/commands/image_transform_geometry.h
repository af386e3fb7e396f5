#pragma once

#include "project/project_state.h"

#include <QHash>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class AnnotationRecord;
class QGraphicsScene;

// Where the records go when the whole image turns, mirrors or is cropped; kept apart from the
// commands so it can be checked alone.
namespace image_transform {

using PointMap = std::function<QPointF(const QPointF &)>;
using AngleRule = std::function<double(double)>;

// Visits, in a fixed order, every geometric value the record holds (group members
// recursively): its points (anchors, arrow tips, positions, polygon corners) and its `angle`.
void for_each_geometry_value(
    AnnotationRecord &record, const std::function<void(QPointF &)> &point, const std::function<void(double &)> &angle);

// Maps, in place, every point of the record (group members recursively) and passes its
// `angle`, where it has one, through the rule. A group's own `scale` is left alone; a ZPSO
// box's `position` follows its new `start_pos`.
void map_record_geometry(AnnotationRecord &record, const PointMap &map_point, const AngleRule &map_angle);
// A deep copy of every record in order, each mapped as above.
AnnotationList mapped_copies(const AnnotationList &records, const PointMap &map_point, const AngleRule &map_angle);
// Deep copies of every record in order.
AnnotationList deep_copies(const AnnotationList &records);

// The geometric values of records, by record id, to be written back exactly after the records
// moved in place. Other fields are not kept: the edits that use it change nothing else.
class GeometrySnapshot
{
public:
    GeometrySnapshot() = default;
    explicit GeometrySnapshot(const AnnotationList &records);

    // Writes the kept values back into the records of the same id; a record not kept, or whose
    // number of values changed meanwhile, is left as it is.
    void restore(const AnnotationList &records) const;
    QStringList ids() const { return order_; }

private:
    struct Values
    {
        std::vector<QPointF> points;
        std::vector<double> angles;
    };
    QHash<QString, Values> values_;
    QStringList order_;
};

// Where a point of an image of `old_size` lands once the image is turned by `degrees`
// (clockwise on screen for a positive angle) onto a canvas of `new_size`. Multiples of 90
// are exact.
QPointF rotated_point(const QPointF &point, double degrees, QSize old_size, QSize new_size);

// The crop rectangle rounded to whole pixels and kept inside the image; empty when nothing of
// the image lies inside.
QRect kept_crop_rect(const QRectF &rect, QSize image_size);

// The ids of the records that show nothing inside `area` (scene coordinates): what every item
// of the record paints (its painted_outline: a text's glyphs, not its line box), group members
// included, lies wholly outside it. A record without an item on the scene is judged by its
// points (anchors, arrow tips, positions). Touching counts as inside.
QSet<QString> marks_wholly_outside(const QGraphicsScene *scene, const AnnotationList &records, const QRectF &area);

} // namespace image_transform
