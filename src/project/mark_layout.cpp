#include "project/mark_layout.h"

#include "foundation/constants.h"
#include "project/annotation_models.h"
#include "project/record_conversions.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mark_layout_detail {

constexpr double FAN_HALF_SPREAD_DEGREES = 45.0;

// Measuring a label shapes its text, the dearest part of making a mark, and the same label in
// the same font at the same screen density always measures the same: an undo that brings back
// thousands of marks, or a rebuild of the scene, measures none of them again.
struct MeasuredLabel
{
    QString label;
    QString family;
    int box_size = 0;

    bool operator==(const MeasuredLabel &other) const = default;
};

size_t qHash(const MeasuredLabel &key, size_t seed = 0)
{
    return qHashMulti(seed, key.label, key.family, key.box_size);
}

double label_advance(const QString &label, const QString &family, int box_size)
{
    constexpr qsizetype KEPT_WIDTHS = 4 * MAX_SCENE_ITEMS;
    struct Widths
    {
        double dpi = 0.0;
        QHash<MeasuredLabel, double> by_label;
    };
    thread_local Widths widths;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    if (dpi != widths.dpi || widths.by_label.size() >= KEPT_WIDTHS) {
        widths.by_label.clear();
        widths.dpi = dpi;
    }
    MeasuredLabel key { label, family, box_size };
    if (const auto found = widths.by_label.constFind(key); found != widths.by_label.cend())
        return *found;
    const double advance = QFontMetricsF(mark_layout::label_font(family, box_size)).horizontalAdvance(label);
    widths.by_label.insert(std::move(key), advance);
    return advance;
}

bool is_probe(const AnnotationModel &probe)
{
    return probe.probe_type == QLatin1String("sv") || probe.probe_type == QLatin1String("sd");
}

// The marks whose arrows are a fan laid out by their tool. A sample's one arrow points where
// the sample was taken, which no rule may move.
bool has_fanned_arrows(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return true;
    return record.kind() == AnnotationKind::Annotation && is_probe(static_cast<const AnnotationModel &>(record));
}

// The fields that shape a box.
bool changes_box(const Json &changes)
{
    for (const char *field : { "box_size", "font_family", "number", "text", "show_number" }) {
        if (changes.contains(field))
            return true;
    }
    return false;
}

struct Arrows
{
    QPointF start;
    PointList tips; // in the scene, as stored
};

Arrows arrows_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso) {
        const auto &box = static_cast<const ZPSOModel &>(record);
        return { box.start_pos, box.end_positions };
    }
    const auto &probe = static_cast<const AnnotationModel &>(record);
    return { probe.start_pos, probe.end_positions.empty() ? PointList { probe.end_pos } : probe.end_positions };
}

int box_size_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return static_cast<const ZPSOModel &>(record).box_size;
    return static_cast<const AnnotationModel &>(record).box_size;
}

Json points_json(const PointList &points)
{
    Json list = Json::array();
    for (const QPointF &point : points)
        list.push_back(record_conversion::point_json(point));
    return list;
}

} // namespace mark_layout_detail

namespace mark_layout {

using namespace mark_layout_detail;

QFont label_font(const QString &family, int box_size)
{
    QFont font(family);
    font.setPointSize(std::max(1, static_cast<int>(0.45 * box_size)));
    font.setBold(true);
    return font;
}

QRectF label_box(const QString &label, const QString &family, int box_size)
{
    const double advance = label.isEmpty() ? 0.0 : label_advance(label, family, box_size);
    const double b = box_size;
    const double width = std::max(b, advance + 0.4 * b);
    return QRectF(-width / 2.0, -b / 2.0, width, b);
}

PointList fan_tips(const std::optional<QRectF> &box, int count, int box_size)
{
    const double b = box_size;
    // The fan a box-size square gets, moved right with the square to the box's right end.
    const QPointF from(box ? std::max(0.0, box->right() - b / 2.0) : 0.0, 0.0);
    const int arrows = std::max(1, count);
    PointList tips;
    tips.reserve(std::size_t(arrows));
    for (int i = 0; i < arrows; ++i) {
        const double degrees
            = arrows == 1 ? 0.0 : -FAN_HALF_SPREAD_DEGREES + i * (2.0 * FAN_HALF_SPREAD_DEGREES) / (arrows - 1);
        const double radians = degrees * std::numbers::pi / 180.0;
        tips.push_back(from + 2.0 * b * QPointF(std::cos(radians), std::sin(radians)));
    }
    return tips;
}

bool tip_on_box(const QRectF &box, const QPointF &tip, int box_size)
{
    const double head = box_size / 2.5;
    const QRectF reach = box.adjusted(-head, -head, head, head);
    return tip.x() >= reach.left() && tip.x() <= reach.right() && tip.y() >= reach.top() && tip.y() <= reach.bottom();
}

std::optional<QRectF> box_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso) {
        const auto &box = static_cast<const ZPSOModel &>(record);
        return label_box(box.text, box.font_family, box.box_size);
    }
    if (record.kind() == AnnotationKind::Annotation) {
        const auto &probe = static_cast<const AnnotationModel &>(record);
        if (probe.show_number)
            return label_box(probe.number, probe.font_family, probe.box_size);
    }
    return std::nullopt;
}

PointList fanned_tips(const AnnotationRecord &record, int count)
{
    if (!has_fanned_arrows(record))
        return {};
    const QPointF start = arrows_of(record).start;
    PointList tips = fan_tips(box_of(record), count, box_size_of(record));
    for (QPointF &tip : tips)
        tip += start;
    return tips;
}

Json arrow_count_changes(const AnnotationRecord &record, int count)
{
    Json changes = Json::object();
    if (!has_fanned_arrows(record))
        return changes;
    if (count <= 0) {
        // Without an arrow, end_pos stays as it was.
        changes["end_positions"] = Json::array();
        return changes;
    }
    const PointList tips = fanned_tips(record, count);
    changes["end_pos"] = record_conversion::point_json(tips.front());
    changes["end_positions"] = points_json(tips);
    return changes;
}

Json with_tips_clear(const AnnotationRecord &record, Json changes)
{
    if (!changes.is_object() || !has_fanned_arrows(record) || !changes_box(changes))
        return changes;
    const std::shared_ptr<AnnotationRecord> edited = record.copy_with(changes);
    if (!edited)
        return changes;
    const std::optional<QRectF> box = box_of(*edited);
    Arrows arrows = arrows_of(*edited);
    // An edit that names the box's fields without changing them (a drag writes them all) leaves
    // every tip where it was put, on the box or not.
    if (!box || arrows.tips.empty() || box == box_of(record))
        return changes;
    const int box_size = box_size_of(*edited);
    const PointList fan = fan_tips(box, int(arrows.tips.size()), box_size);
    bool moved = false;
    for (std::size_t i = 0; i < arrows.tips.size(); ++i) {
        if (tip_on_box(*box, arrows.tips[i] - arrows.start, box_size)) {
            arrows.tips[i] = arrows.start + fan[i];
            moved = true;
        }
    }
    if (!moved)
        return changes;
    changes["end_positions"] = points_json(arrows.tips);
    changes["end_pos"] = record_conversion::point_json(arrows.tips.front());
    return changes;
}

} // namespace mark_layout
