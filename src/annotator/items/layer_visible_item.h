#pragma once

#include "project/layer_record.h"

#include <QString>

// An annotation-scene item that follows the visibility of its record's layer. The view manager
// calls update_visibility on every item of the scene that offers it (group children included).
class LayerVisibleItem
{
public:
    virtual ~LayerVisibleItem() = default;
    // Shows or hides the item for the project's layers; called on the interface thread with
    // the item alive. Must not add or remove scene items.
    virtual void update_visibility(const LayerList &layers) = 0;
};

// The layer rule: a record is shown when the layer with its id ("default" for an empty id) is
// visible, and also when no layer has that id.
inline bool is_layer_visible(const LayerList &layers, const QString &layer_id)
{
    const QString id = layer_id.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : layer_id;
    for (const LayerRecord &layer : layers) {
        if (layer.id == id)
            return layer.visible;
    }
    return true;
}
