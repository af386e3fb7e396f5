#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One annotation layer. The file keeps each layer as it was stored, so keys this
// version does not know travel along in `extra` and are written back after the
// known ones.
struct LayerRecord
{
    static constexpr const char *DEFAULT_ID = "default";
    static constexpr const char *DEFAULT_NAME = "Calque 1";

    QString id;
    QString name;
    // A stored layer without the flag counts as visible.
    bool visible = true;
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();

    bool operator==(const LayerRecord &) const = default;

    bool is_default() const { return id == QLatin1String(DEFAULT_ID); }

    // {"id", "name", "visible", then the extra keys}.
    nlohmann::ordered_json to_json() const;
    // nullopt unless the value is an object with a text "id"; a name that is not
    // text reads as empty; a numeric flag is true unless 0, any other non-boolean
    // flag reads as visible.
    static std::optional<LayerRecord> from_json(const nlohmann::ordered_json &value);

    static LayerRecord make_default();
};

using LayerList = QList<LayerRecord>;

nlohmann::ordered_json layers_to_json(const LayerList &layers);
// The stored layers that can be read, in their order; anything but an array gives
// none. Entries that cannot be read are dropped.
LayerList layers_from_json(const nlohmann::ordered_json &value);
