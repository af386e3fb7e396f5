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
// visible. No record names a layer that does not exist; one that would is not shown. The default
// layer heads every list once the layer panel has shown it: until then it counts as visible.
inline bool is_layer_visible(const LayerList &layers, const QString &layer_id)
{
    const QString id = layer_id.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : layer_id;
    for (const LayerRecord &layer : layers) {
        if (layer.id == id)
            return layer.visible;
    }
    return id == QLatin1String(LayerRecord::DEFAULT_ID);
}
