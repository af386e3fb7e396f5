/*
 * Converts handles to and from their text names and computes the angle that a dragged rotation
 * handle gives an item. Both conversions scan the same table, so a name produced here reads back
 * as the handle it came from.
 */
#include "project/handle_type.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

struct HandleName
{
    HandleType handle;
    const char16_t *text;
};

// The size is written out by hand: a new enum value without a row here still compiles, but its
// text is empty and no text leads back to it.
constexpr std::array<HandleName, 11> HANDLE_NAMES = { {
    { HandleType::BODY, u"body" },
    { HandleType::START, u"start_handle" },
    { HandleType::END, u"end_handle" },
    { HandleType::P1, u"p1_handle" },
    { HandleType::P2, u"p2_handle" },
    { HandleType::WIDTH, u"width_handle" },
    { HandleType::ROTATION, u"rotation_handle" },
    { HandleType::TOP_LEFT, u"top_left_handle" },
    { HandleType::TOP_RIGHT, u"top_right_handle" },
    { HandleType::BOTTOM_LEFT, u"bottom_left_handle" },
    { HandleType::BOTTOM_RIGHT, u"bottom_right_handle" },
} };

} // namespace

QString handle_type_text(HandleType handle)
{
    for (const HandleName &entry : HANDLE_NAMES) {
        if (entry.handle == handle)
            return QString::fromUtf16(entry.text);
    }
    return QString();
}

std::optional<HandleType> handle_type_from_text(QStringView text)
{
    for (const HandleName &entry : HANDLE_NAMES) {
        if (text == QStringView(entry.text))
            return entry.handle;
    }
    return std::nullopt;
}

double rotation_angle(const QPointF &point, const QPointF &centre)
{
    const double dx = point.x() - centre.x();
    const double dy = point.y() - centre.y();
    // With y growing downwards, atan2 gives -90 for a point straight above, so adding 90 makes
    // that direction 0; an offset of (10, 0) gives 0 + 90 = 90. A point exactly on the centre also
    // gives 90.
    double angle = std::atan2(dy, dx) * (180.0 / std::numbers::pi) + 90.0;
    // atan2 gives -180 for a point straight left when dy is -0.0 (and +180 for +0.0);
    // both mean the same direction, and the range keeps 270 for it.
    if (angle <= -90.0)
        angle += 360.0;
    else if (angle > 270.0)
        angle -= 360.0;
    return angle;
}

void rotate_towards(double &angle, HandleType handle, const QPointF &point, const std::optional<QPointF> &centre)
{
    if (handle == HandleType::ROTATION && centre)
        angle = rotation_angle(point, *centre);
}
