/*
 * Moves the points and angles of records when the whole picture turns, mirrors or is cropped, and
 * finds the marks that a crop leaves with nothing to show. Mapping, snapshots and the test by
 * points go through one walk, for_each_geometry_value, so a value that walk passes over is neither
 * moved nor put back. A GeometrySnapshot has to be taken before the records are mapped in place,
 * since it keeps what it finds at that time. The marks a crop drops are judged by what their items
 * paint, and by the walk where a record has no item.
 */
#include "annotator/commands/image_transform_geometry.h"

#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "project/annotation_models.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <cmath>
#include <optional>

namespace image_transform {

namespace {

void visit_points(PointList &points, const std::function<void(QPointF &)> &point)
{
    for (QPointF &each : points)
        point(each);
}

// Exact sine and cosine for multiples of 90 degrees, so quarter turns move records by whole
// pixels and four of them give the very same positions back.
void exact_sin_cos(double degrees, double &sine, double &cosine)
{
    const double quarters = degrees / 90.0;
    // The tolerance is counted in quarters, so an angle with a tiny rounding residue still takes
    // the exact tables.
    if (std::abs(quarters - std::round(quarters)) < 1e-12) {
        // In C++ the remainder keeps the sign, so 4 is added before the second one: -90 degrees
        // gives -1, then 3, hence sine -1 and cosine 0.
        const long long quarter = ((static_cast<long long>(std::llround(quarters)) % 4) + 4) % 4;
        static constexpr double sines[] = { 0.0, 1.0, 0.0, -1.0 };
        static constexpr double cosines[] = { 1.0, 0.0, -1.0, 0.0 };
        sine = sines[quarter];
        cosine = cosines[quarter];
        return;
    }
    const double radians = degrees * M_PI / 180.0;
    sine = std::sin(radians);
    cosine = std::cos(radians);
}

// The bounds, in the scene, of what the item and its children paint; none when they paint
// nothing (a text of spaces). A group paints nothing of its own, only its members.
std::optional<QRectF> outline_in_scene(const QGraphicsItem *item)
{
    std::optional<QRectF> outline;
    const std::shared_ptr<AnnotationRecord> record = record_of_item(item);
    if (!record || record->kind() != AnnotationKind::Group) {
        const AnnotationItemInterface *mark = annotation_item_of(item);
        const QPainterPath painted = mark ? mark->painted_outline() : item->shape();
        // The path is mapped before its bounds are taken; bounding first and mapping after would
        // give a turned item a larger box than it paints. An empty path leaves the outline unset,
        // so it can't be taken for a spot at the origin.
        if (!painted.isEmpty())
            outline = item->sceneTransform().map(painted).boundingRect();
    }
    // Each child's outline is already in scene coordinates, so it can be united as it is.
    for (const QGraphicsItem *child : item->childItems()) {
        if (const std::optional<QRectF> drawn = outline_in_scene(child))
            outline = outline ? outline->united(*drawn) : *drawn;
    }
    return outline;
}

// Closed intervals, so that a flat outline (a line, a point) and a mark on the edge count.
bool overlaps(const QRectF &outline, const QRectF &area)
{
    // QRectF::intersects says no for a rectangle without width or height. Here a point at x = 10
    // still counts against an area whose right edge is 10.
    return outline.left() <= area.right() && outline.right() >= area.left() && outline.top() <= area.bottom()
        && outline.bottom() >= area.top();
}

bool any_point_inside(const AnnotationRecord &record, const QRectF &area)
{
    bool inside = false;
    // The walk wants a record it may write; a copy keeps the project's untouched.
    const std::shared_ptr<AnnotationRecord> copy = record.deep_copy();
    for_each_geometry_value(
        *copy, [&](QPointF &point) { inside = inside || overlaps(QRectF(point, point), area); }, [](double &) {});
    return inside;
}

} // namespace

void for_each_geometry_value(
    AnnotationRecord &record, const std::function<void(QPointF &)> &point, const std::function<void(double &)> &angle)
{
    // The casts below rely on kind() naming the record's real type. The order of visits matters
    // too: GeometrySnapshot stores the values in flat lists and writes them back by position.
    switch (record.kind()) {
    case AnnotationKind::Annotation: {
        auto &probe = static_cast<AnnotationModel &>(record);
        point(probe.start_pos);
        point(probe.end_pos);
        visit_points(probe.end_positions, point);
        break;
    }
    case AnnotationKind::Zpso: {
        auto &box = static_cast<ZPSOModel &>(record);
        point(box.start_pos);
        point(box.end_pos);
        visit_points(box.end_positions, point);
        point(box.position);
        break;
    }
    case AnnotationKind::Text: {
        auto &text = static_cast<TextModel &>(record);
        point(text.position);
        angle(text.angle);
        break;
    }
    case AnnotationKind::Plomb: {
        auto &letter = static_cast<PlombModel &>(record);
        point(letter.position);
        angle(letter.angle);
        break;
    }
    case AnnotationKind::Logo: {
        auto &logo = static_cast<LogoModel &>(record);
        point(logo.position);
        angle(logo.angle);
        break;
    }
    case AnnotationKind::Shape: {
        auto &shape = static_cast<ShapeModel &>(record);
        point(shape.position);
        angle(shape.angle);
        break;
    }
    case AnnotationKind::Highlight:
        visit_points(static_cast<HighlightModel &>(record).points, point);
        break;
    case AnnotationKind::Zone:
        visit_points(static_cast<ZoneModel &>(record).points, point);
        break;
    case AnnotationKind::Group:
        // Members add their values to the same sequence as the group's, in list order; null
        // members are passed over.
        for (const std::shared_ptr<AnnotationRecord> &member : static_cast<GroupModel &>(record).child_models) {
            if (member)
                for_each_geometry_value(*member, point, angle);
        }
        break;
    }
}

void map_record_geometry(AnnotationRecord &record, const PointMap &map_point, const AngleRule &map_angle)
{
    for_each_geometry_value(
        record, [&](QPointF &point) { point = map_point(point); }, [&](double &angle) { angle = map_angle(angle); });
    // The walk has already mapped `position` on its own; the mapped `start_pos` now replaces it,
    // even where the two differed before.
    if (record.kind() == AnnotationKind::Zpso) {
        auto &box = static_cast<ZPSOModel &>(record);
        box.position = box.start_pos;
    }
}

AnnotationList deep_copies(const AnnotationList &records)
{
    AnnotationList copies;
    copies.reserve(records.size());
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        // Null entries are dropped, so the result can be shorter than the input and must not be
        // paired with it by index. mapped_copies relies on this when it dereferences each copy
        // unchecked.
        if (record)
            copies.push_back(record->deep_copy());
    }
    return copies;
}

AnnotationList mapped_copies(const AnnotationList &records, const PointMap &map_point, const AngleRule &map_angle)
{
    AnnotationList copies = deep_copies(records);
    for (const std::shared_ptr<AnnotationRecord> &copy : copies)
        map_record_geometry(*copy, map_point, map_angle);
    return copies;
}

GeometrySnapshot::GeometrySnapshot(const AnnotationList &records)
{
    values_.reserve(qsizetype(records.size()));
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (!record)
            continue;
        // A group is kept under its own id, with its members' values in the same two lists.
        Values values;
        for_each_geometry_value(
            *record, [&](QPointF &point) { values.points.push_back(point); },
            [&](double &angle) { values.angles.push_back(angle); });
        const QString id = annotation_record_id(*record);
        order_ << id;
        values_.insert(id, std::move(values));
    }
}

void GeometrySnapshot::restore(const AnnotationList &records) const
{
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (!record)
            continue;
        const auto kept = values_.constFind(annotation_record_id(*record));
        if (kept == values_.constEnd())
            continue;
        // Counting comes first, so that a record is written whole or not at all and the indexes
        // below stay within the kept lists. A ZPSO box with two end positions has 5 points; with a
        // third added it has 6 and is skipped.
        size_t points = 0;
        size_t angles = 0;
        for_each_geometry_value(
            *record, [&](QPointF &) { ++points; }, [&](double &) { ++angles; });
        if (points != kept->points.size() || angles != kept->angles.size())
            continue;
        // The counters now serve as read positions, so they start again from zero.
        points = 0;
        angles = 0;
        for_each_geometry_value(
            *record, [&](QPointF &point) { point = kept->points[points++]; },
            [&](double &angle) { angle = kept->angles[angles++]; });
    }
}

QPointF rotated_point(const QPointF &point, double degrees, QSize old_size, QSize new_size)
{
    double sine = 0.0;
    double cosine = 1.0;
    exact_sin_cos(degrees, sine, cosine);
    // The point is taken relative to the old centre, turned, then set from the new centre. On a
    // 100 x 60 image turned by 90 onto 60 x 100, the corner (0, 0) becomes (-50, -30) and lands at
    // (60, 0), the top right. Dividing by 2.0 keeps the half pixel of odd sizes.
    const double x = point.x() - old_size.width() / 2.0;
    const double y = point.y() - old_size.height() / 2.0;
    return { new_size.width() / 2.0 + x * cosine - y * sine, new_size.height() / 2.0 + x * sine + y * cosine };
}

QRect kept_crop_rect(const QRectF &rect, QSize image_size)
{
    // Normalizing first lets a rectangle drawn backwards work: (50, 40) with size -30 x -20
    // becomes (20, 20) with size 30 x 20, and a 40 x 100 image cuts its width to 20.
    return rect.normalized().toRect().intersected(QRect(QPoint(0, 0), image_size));
}

QSet<QString> marks_wholly_outside(const QGraphicsScene *scene, const AnnotationList &records, const QRectF &area)
{
    QHash<QString, std::optional<QRectF>> outlines;
    if (scene) {
        for (const QGraphicsItem *item : scene->items()) {
            // Children are already covered by the outline of their top-level item.
            if (item->parentItem())
                continue;
            const QString id = record_id_of_item(item);
            if (!id.isEmpty())
                outlines.insert(id, outline_in_scene(item));
        }
    }
    QSet<QString> outside;
    for (const std::shared_ptr<AnnotationRecord> &record : records) {
        if (!record)
            continue;
        const QString id = annotation_record_id(*record);
        const auto outline = outlines.constFind(id);
        // Three cases: an entry with an outline is tested against the area, an entry without one
        // paints nothing and counts as outside, and no entry at all (or no scene) falls back to
        // the points. A group is judged as a whole, so one member showing inside keeps all of it.
        const bool shows_inside = outline != outlines.constEnd() ? outline->has_value() && overlaps(**outline, area)
                                                                 : any_point_inside(*record, area);
        if (!shows_inside)
            outside.insert(id);
    }
    return outside;
}

} // namespace image_transform
