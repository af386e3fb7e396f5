#pragma once

#include <QPointF>
#include <QString>
#include <QStringView>

#include <optional>

// The handle under the pointer while an item is edited. Reported by the items, passed
// to the tools, the transform geometry and the records; never stored in files.
enum class HandleType {
    BODY,
    START,
    END,
    P1,
    P2,
    WIDTH,
    ROTATION,
    TOP_LEFT,
    TOP_RIGHT,
    BOTTOM_LEFT,
    BOTTOM_RIGHT,
};

// "body", "start_handle", ... as the items and tools name the handles.
QString handle_type_text(HandleType handle);
// The handle of a text form; nullopt for any other text (the comparison is exact).
std::optional<HandleType> handle_type_from_text(QStringView text);

// Angle in degrees that turns an item about `centre` so its top faces `point`: 0 with
// the pointer straight above, 90 to the right, 180 below, 270 to the left. The result
// lies in (-90, 270]; it is not brought into [0, 360).
double rotation_angle(const QPointF &point, const QPointF &centre);
// The rotation handle's rule: with a centre, `angle` becomes rotation_angle of the point;
// any other handle, or no centre, changes nothing.
void rotate_towards(double &angle, HandleType handle, const QPointF &point, const std::optional<QPointF> &centre);
