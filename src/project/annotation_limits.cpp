/*
 * Finds the first size limit an annotation record breaks and words it in French. The check walks
 * the record's field specs and picks a test by field type: length for texts, magnitude for numbers
 * whose name has a limit, count for point lists. For a group it then goes depth-first into the
 * members, passing one counter by reference through the recursion so that nested members add to
 * the same total. The first violation found ends the walk.
 */
#include "project/annotation_limits.h"

#include "project/annotation_models.h"
#include "project/record.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace annotation_limits {

namespace {

// Field name -> largest magnitude, for the whole-number sizes.
std::optional<int> extent_limit(std::string_view field)
{
    if (field == "font_size")
        return MAX_FONT_SIZE;
    if (field == "box_size")
        return MAX_BOX_SIZE;
    if (field == "line_width")
        return MAX_LINE_WIDTH;
    if (field == "size" || field == "width" || field == "text_wrap_width")
        return MAX_EXTENT;
    return std::nullopt;
}

QString field_label(std::string_view field)
{
    if (field == "text")
        return QStringLiteral("le texte");
    return QStringLiteral("« %1 »").arg(QString::fromLatin1(field.data(), qsizetype(field.size())));
}

std::optional<QString> check(const AnnotationRecord &record, int &members)
{
    for (const FieldSpec &spec : record.field_specs()) {
        const std::string_view name = spec.name;
        switch (spec.type) {
        case FieldType::Text: {
            const Json value = record.get_field(name);
            if (!value.is_string())
                break;
            // Characters as the user counts them; the UTF-8 form is at least as long.
            const std::string &bytes = value.get_ref<const std::string &>();
            const bool picture = name == "image_b64";
            const qsizetype limit = picture ? MAX_PICTURE_TEXT : MAX_TEXT_LENGTH;
            if (qsizetype(bytes.size()) <= limit)
                break;
            // 6000 letters "é" are 12000 bytes, past the limit of 10000, yet they count as 6000
            // here and pass. Base64 is plain ASCII, so its bytes are its characters and a large
            // picture need not be decoded.
            const qsizetype length = picture ? qsizetype(bytes.size()) : QString::fromStdString(bytes).size();
            if (length > limit)
                return picture ? QStringLiteral("l'image du logo est trop grande (%1 caractères, au plus %2)")
                                     .arg(length)
                                     .arg(limit)
                               : QStringLiteral("%1 compte %2 caractères (au plus %3)")
                                     .arg(field_label(name))
                                     .arg(length)
                                     .arg(limit);
            break;
        }
        case FieldType::Integer:
        case FieldType::Real: {
            const std::optional<int> limit = extent_limit(name);
            const Json value = limit ? record.get_field(name) : Json();
            // The negated `<=` also refuses NaN, which compares false with everything. Reading the
            // value as a double keeps std::abs from overflowing on the smallest integer.
            if (limit && value.is_number() && !(std::abs(value.get<double>()) <= *limit))
                return QStringLiteral("%1 vaut %2 (au plus %3)")
                    .arg(field_label(name), QString::fromStdString(value.dump()))
                    .arg(*limit);
            break;
        }
        case FieldType::PointList: {
            const Json value = record.get_field(name);
            const bool arrows = name == "end_positions";
            const int limit = arrows ? MAX_ARROWS : MAX_POINTS;
            if (value.is_array() && value.size() > std::size_t(limit))
                return (arrows ? QStringLiteral("la marque compte %1 flèches (au plus %2)")
                               : QStringLiteral("le contour compte %1 points (au plus %2)"))
                    .arg(value.size())
                    .arg(limit);
            break;
        }
        default:
            break;
        }
    }
    // The cast below relies on this test: the Group kind must belong to GroupModel alone.
    if (record.kind() != AnnotationKind::Group)
        return std::nullopt;
    for (const auto &member : static_cast<const GroupModel &>(record).child_models) {
        if (!member)
            continue;
        // Counted before the descent, so with a maximum of 5000 the 5001st member stops the walk
        // however deep it sits. Empty pointers are not counted.
        if (++members > MAX_GROUP_MEMBERS)
            return QStringLiteral("le groupe compte plus de %1 objets").arg(MAX_GROUP_MEMBERS);
        if (std::optional<QString> why = check(*member, members))
            return why;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> limit_violation(const AnnotationRecord &record)
{
    int members = 0;
    return check(record, members);
}

} // namespace annotation_limits
