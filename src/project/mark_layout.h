#pragma once

#include "foundation/json.h"
#include "project/record.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class AnnotationRecord;

// Where the label box and the arrows of a mark lie: samples, SV and SD probes and ZPSO boxes
// draw their label in a box centred on their start point, with arrows from the box to their
// tips. The items draw by these rules, the tools fan new arrows by them, and every edit that
// changes a box (its size, its label, its font, an arrow count) goes through them, so that no
// later edit leaves an arrow's head on the label. Geometry is in the mark's frame: the start
// point is the origin.
namespace mark_layout {

// The label font: the family at point size int(0.45 x box size) (at least 1), bold.
QFont label_font(const QString &family, int box_size);
// The box for a label: box size high, max(box size, advance + 0.4 x box size) wide, centred on
// the origin. An empty label has no advance.
QRectF label_box(const QString &label, const QString &family, int box_size);
// The tips of `count` arrows from a box (at least one): one straight to the right, or spread
// evenly from -45 to +45 degrees (y down), at twice the box size from the centre of a box-size
// square standing at the box's right end. So every tip lies beyond the right edge as far as a
// short label's does, however long the label. Without a box, the square's fan about the origin.
PointList fan_tips(const std::optional<QRectF> &box, int count, int box_size);
// Whether an arrow ending at `tip` buries its head in the box: the tip lies in the box grown on
// every side by the length of a head (box size / 2.5).
bool tip_on_box(const QRectF &box, const QPointF &tip, int box_size);

// The box a record draws, in its frame: the label box of a probe that shows its number and of a
// ZPSO box; none for a probe whose number is hidden and for every other kind.
std::optional<QRectF> box_of(const AnnotationRecord &record);

// The scene tips of `count` arrows (at least one) fanned from the box of an SV or SD probe or a
// ZPSO box, as its tool fans them; none for another kind.
PointList fanned_tips(const AnnotationRecord &record, int count);
// The arrow fields of an SV or SD probe or a ZPSO box given a new arrow count, laid out as its
// tool lays them: `end_positions` the fan from its box and `end_pos` its first tip; for 0 arrows,
// which only a ZPSO box takes, an empty `end_positions` alone. An empty map for another kind.
Json arrow_count_changes(const AnnotationRecord &record, int count);

// An edit of a record, with the arrows that it would bury laid out again: when the edit changes
// the box of an SV or SD probe or a ZPSO box (its size, label, font or the showing of its
// number; naming those fields with the values they had changes nothing), each tip that would fall on the new box takes the place its tool's fan gives it for
// as many arrows; tips clear of the box stay where the user left them. `end_positions` and
// `end_pos` join the edit when a tip moves; any other edit comes back as it was given.
Json with_tips_clear(const AnnotationRecord &record, Json changes);

} // namespace mark_layout
