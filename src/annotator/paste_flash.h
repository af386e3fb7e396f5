#pragma once

#include <QColor>
#include <QStringList>

class QGraphicsItem;
class QGraphicsScene;

// The blue pulse that shows where a paste landed: a colourise effect whose strength rises to
// 0.8 and falls back to 0, after which the item gets its drop shadow back (an item holds one
// effect at a time, so the shadow is made anew with the values it had when the pulse began).
namespace paste_flash {

inline constexpr int DELAY_MS = 100;
inline constexpr int HALF_MS = 500;
inline constexpr double PEAK_STRENGTH = 0.8;
inline constexpr QColor COLOR { 10, 132, 255 };

// DELAY_MS from now, pulses the first item of the scene showing each record id, in order. A
// failure while looking items up ends the flashing; a scene gone by then does nothing.
void start(QGraphicsScene *scene, const QStringList &record_ids);
// Pulses one item at once. Null does nothing.
void pulse_item(QGraphicsItem *item);

} // namespace paste_flash
