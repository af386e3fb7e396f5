/*
 * Converts annotation layers to and from JSON, one object per layer and an array for a list.
 * Reading sorts each object's keys into the three known fields and `extra`; writing puts the known
 * ones first, then `extra` in its stored order, so unfamiliar keys survive a load and save.
 */
#include "project/layer_record.h"

#include "foundation/json.h"

namespace {

// The value must already be known to hold text: get_ref throws on another type, so callers test
// is_string first.
QString to_qstring(const Json &value)
{
    const std::string &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

Json LayerRecord::to_json() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["visible"] = visible;
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // A known field wins over an extra key of the same name: with id "a", an `extra` of
            // {"id": "b", "color": 1} adds only color.
            if (!out.contains(it.key()))
                out[it.key()] = it.value();
        }
    }
    return out;
}

std::optional<LayerRecord> LayerRecord::from_json(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        return std::nullopt;
    LayerRecord layer;
    layer.id = to_qstring(*id);
    const auto name = value.find("name");
    if (name != value.end() && name->is_string())
        layer.name = to_qstring(*name);
    const auto visible = value.find("visible");
    if (visible != value.end() && visible->is_boolean())
        layer.visible = visible->get<bool>();
    else if (visible != value.end() && visible->is_number())
        layer.visible = visible->get<double>() != 0.0;
    // {"id": "a", "visible": 0, "color": 1} gives visible false and an `extra` holding color
    // alone.
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "id" && it.key() != "name" && it.key() != "visible")
            layer.extra[it.key()] = it.value();
    }
    return layer;
}

LayerRecord LayerRecord::make_default()
{
    LayerRecord layer;
    layer.id = QString::fromLatin1(DEFAULT_ID);
    layer.name = QString::fromLatin1(DEFAULT_NAME);
    layer.visible = true;
    return layer;
}

Json layers_to_json(const LayerList &layers)
{
    Json out = Json::array();
    for (const LayerRecord &layer : layers)
        out.push_back(layer.to_json());
    return out;
}

LayerList layers_from_json(const Json &value)
{
    LayerList layers;
    if (!value.is_array())
        return layers;
    for (const Json &entry : value) {
        // Layers sharing an id are all kept.
        if (std::optional<LayerRecord> layer = LayerRecord::from_json(entry))
            layers.append(std::move(*layer));
    }
    return layers;
}
