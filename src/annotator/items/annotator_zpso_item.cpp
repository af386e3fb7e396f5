/*
 * Draws a box with a label and arrows, each number in the label coloured by the result of the
 * linked sample that bears it. update_from_model builds the geometry first, then the numbers, then
 * the coloured segments laid out inside the geometry's box. The results belong to other records,
 * reached through the project manager, so the colours can go out of date while this record stays
 * the same. labels_current detects that, and both update_from_model and paint ask it.
 */
#include "annotator/items/annotator_zpso_item.h"

#include "annotator/items/annotator_probe_item.h"
#include "project/annotation_models.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zpso_item_detail {

// Read once: the label is checked against the results at every paint.
QColor result_color(const std::optional<QString> &result)
{
    static const QColor positive(QString::fromLatin1(AnnotationItem::POSITIVE_COLOR));
    static const QColor negative(QString::fromLatin1(AnnotationItem::NEGATIVE_COLOR));
    static const QColor none(QString::fromLatin1(AnnotationItem::NO_RESULT_COLOR));
    // An absent result equals no string and falls through to the last colour, as does any other
    // wording. The accented word below needs QStringLiteral, since QLatin1String would read its
    // UTF-8 bytes as separate characters.
    if (result == QLatin1String("Positif"))
        return positive;
    if (result == QStringLiteral("Négatif"))
        return negative;
    return none;
}

} // namespace zpso_item_detail

ZPSOItem::ZPSOItem(std::shared_ptr<AnnotationRecord> record, ProjectManager *project_manager, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
    , pm(project_manager)
{
    setFlag(ItemIsMovable, false);
    set_drop_shadow(MARK_DROP_SHADOW);
    update_from_model();
}

const ZPSOModel &ZPSOItem::record() const
{
    return typed_model<ZPSOModel>();
}

void ZPSOItem::update_from_model()
{
    const ZPSOModel &box = record();
    QList<QPointF> tips = arrow_tips();
    // The record holds scene points, so moving the whole mark changes them all but not the tips
    // relative to start_pos. Start (100, 100) with tip (150, 100), moved to (120, 100) and (170,
    // 100), gives (50, 0) both times. Dragging one tip alone changes its offset and leads to a
    // rebuild.
    if (draws_as_before({ "position", "start_pos", "end_pos", "end_positions" }) && geometry_.has_tips(tips)
        && labels_current()) {
        // Moved only: the figure, its bounds and the pictures hold.
        setPos(box.start_pos);
        return;
    }
    setPos(box.start_pos);
    // Must come before label_segments, which dereferences the geometry's box. The tips are moved
    // away here and must not be read afterwards.
    geometry_ = build_geometry(std::move(tips));
    numbers_ = _parse_zpso_numbers(box.text);
    segments_ = label_segments();
    hold_bounds();
    note_look_taken();
    update();
}

QList<QPointF> ZPSOItem::arrow_tips() const
{
    const ZPSOModel &box = record();
    QList<QPointF> tips;
    for (const QPointF &tip : box.end_positions)
        tips << tip - box.start_pos;
    return tips;
}

ProbeMarkGeometry ZPSOItem::build_geometry(QList<QPointF> tips) const
{
    const ZPSOModel &box = record();
    return ProbeMarkGeometry(mark_layout::box_of(box), std::move(tips), box.box_size, box.line_width);
}

bool ZPSOItem::labels_current() const
{
    // There is one segment for the prefix and one for each number, or none at all without numbers:
    // two numbers make three segments. This test also keeps the i + 1 index below in range.
    if (segments_.size() != (numbers_.isEmpty() ? 0 : numbers_.size() + 1))
        return false;
    for (qsizetype i = 0; i < numbers_.size(); ++i) {
        if (segments_[i + 1].color != zpso_item_detail::result_color(_get_probe_result_by_number(numbers_[i])))
            return false;
    }
    return true;
}

QStringList ZPSOItem::_parse_zpso_numbers(const QString &text)
{
    const QString marker = QStringLiteral("ZPSO:");
    // Text without the marker at its very start gives no numbers, and draw_box then shows it as
    // written. "ZPSO: 12, ,14" gives "12" and "14", the blank piece being dropped.
    if (!text.startsWith(marker))
        return {};
    QStringList numbers;
    for (const QString &piece : text.mid(marker.size()).split(QLatin1Char(','))) {
        const QString number = piece.trimmed();
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

std::optional<QString> ZPSOItem::_get_probe_result_by_number(const QString &number) const
{
    if (!pm)
        return std::nullopt;
    // The first linked record with this number decides; ids that find nothing are passed over. A
    // null project manager, no match and a sample without a result all give the same empty answer.
    for (const QString &id : record().linked_probe_ids) {
        const AnnotationModel *sample = AnnotationItem::find_linked_record(*pm, id);
        if (sample && sample->number == number)
            return sample->result;
    }
    return std::nullopt;
}

QList<ZPSOItem::LabelSegment> ZPSOItem::label_segments() const
{
    const ZPSOModel &box = record();
    const QStringList numbers = _parse_zpso_numbers(box.text);
    if (numbers.isEmpty())
        return {};
    const QFontMetricsF metrics(mark_layout::label_font(box.font_family, box.box_size));
    QList<LabelSegment> segments;
    const QString prefix = QString::fromLatin1(LABEL_PREFIX);
    segments.append({ prefix, {}, QColor(QString::fromLatin1(AnnotationItem::NO_RESULT_COLOR)) });
    for (int i = 0; i < numbers.size(); ++i) {
        // The comma belongs to the piece before it and so takes that number's colour.
        const QString piece = i + 1 < numbers.size() ? numbers[i] + QStringLiteral(", ") : numbers[i];
        segments.append({ piece, {}, zpso_item_detail::result_color(_get_probe_result_by_number(numbers[i])) });
    }
    // The full width is needed before any piece is placed, as the line is centred as a whole: 60
    // wide in a frame from -50 to 50, it starts at -30. A line wider than the frame sticks out
    // equally on both sides.
    double line_width = 0.0;
    for (const LabelSegment &segment : segments)
        line_width += metrics.horizontalAdvance(segment.text);
    const QRectF frame = *geometry_.box();
    const double height = metrics.height();
    double x = frame.left() + (frame.width() - line_width) / 2.0;
    const double top = frame.center().y() - height / 2.0;
    for (LabelSegment &segment : segments) {
        const double advance = metrics.horizontalAdvance(segment.text);
        segment.rect = QRectF(x, top, advance, height);
        x += advance;
    }
    return segments;
}

std::optional<HandleType> ZPSOItem::get_handle_at(const QPointF &scene_point)
{
    // More than a query: it passes _selected_arrow_index along so that the arrow found can be
    // noted there.
    return geometry_.handle_noting_arrow(mapFromScene(scene_point), _selected_arrow_index);
}

QRectF ZPSOItem::bounds_of_look() const
{
    return geometry_.bounding_rect();
}

QPainterPath ZPSOItem::shape() const
{
    return geometry_.shape();
}

void ZPSOItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The numbers take their colours from results that may have changed since the last update
    // (a linked sample deleted, its result taken back): the label follows at every paint.
    if (!labels_current()) {
        segments_ = label_segments();
        // The kept pictures still show the old colours and must go before paint_item runs.
        drop_pictures();
    }
    paint_item(
        painter, [this](QPainter *target) { draw_box(target); },
        [this](QPainter *target) {
            target->save();
            target->setRenderHint(QPainter::Antialiasing, true);
            geometry_.paint_selection(target);
            target->restore();
        });
}

void ZPSOItem::draw_box(QPainter *painter) const
{
    const ZPSOModel &box = record();
    const QColor color(box.color_hex);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QList<LabelSegment> &segments = segments_;
    // When there are segments the box gets an empty text, or the label would be drawn twice. No
    // font is set for the segments here: they use the one the painter holds after this call, while
    // their rectangles were measured with mark_layout::label_font.
    geometry_.paint_box(
        painter, color, box.has_box_background, segments.isEmpty() ? box.text : QString(), box.font_family);
    for (const LabelSegment &segment : segments) {
        painter->setPen(QPen(segment.color, 1));
        painter->drawText(segment.rect, Qt::AlignLeft | Qt::AlignVCenter, segment.text);
    }
    geometry_.paint_arrows(painter, { color, box.line_style, box.arrowhead_style });
}
