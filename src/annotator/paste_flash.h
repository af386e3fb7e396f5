#pragma once

#include "editor/items/item_highlight_manager.h"

#include <QColor>
#include <QStringList>

class QGraphicsItem;
class QGraphicsScene;

// The blue pulse that shows where a paste landed (ItemHighlightManager::pulse_item), started a
// moment after the paste so that the canvas first shows the pasted items as they are.
namespace paste_flash {

inline constexpr int DELAY_MS = 100;
inline constexpr int HALF_MS = ItemHighlightManager::PULSE_HALF_MS;
inline constexpr double PEAK_STRENGTH = ItemHighlightManager::PULSE_PEAK_STRENGTH;
inline constexpr QColor COLOR = ItemHighlightManager::PULSE_COLOR;

// DELAY_MS from now, pulses the first item of the scene showing each record id, in order. A
// failure while looking items up ends the flashing; a scene gone by then does nothing.
void start(QGraphicsScene *scene, const QStringList &record_ids);
// Pulses one item at once. Null does nothing, nor does an item too large for the effect.
void pulse_item(QGraphicsItem *item);

} // namespace paste_flash
