#pragma once

#include <QMetaType>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

// The one set of background adjustments of a project, applied in the order grey,
// brightness, contrast. 1.0 is the neutral factor.
struct ImageAdjustmentSettings
{
    double brightness = 1.0;
    double contrast = 1.0;
    bool grayscale = false;

    bool operator==(const ImageAdjustmentSettings &) const = default;

    // {"brightness", "contrast", "grayscale"}, in that order, reals written as reals.
    nlohmann::ordered_json to_json() const
    {
        return nlohmann::ordered_json { { "brightness", brightness }, { "contrast", contrast },
            { "grayscale", grayscale } };
    }

    // Missing keys, values of another type and non-finite numbers read as neutral;
    // anything but an object gives the neutral set.
    static ImageAdjustmentSettings from_json(const nlohmann::ordered_json &value)
    {
        ImageAdjustmentSettings settings;
        if (!value.is_object())
            return settings;
        const auto factor = [&value](const char *key) -> std::optional<double> {
            const auto it = value.find(key);
            if (it == value.end() || !it->is_number())
                return std::nullopt;
            const double number = it->get<double>();
            if (!std::isfinite(number))
                return std::nullopt;
            return number;
        };
        settings.brightness = factor("brightness").value_or(1.0);
        settings.contrast = factor("contrast").value_or(1.0);
        const auto grey = value.find("grayscale");
        if (grey != value.end() && grey->is_boolean())
            settings.grayscale = grey->get<bool>();
        return settings;
    }
};

Q_DECLARE_METATYPE(ImageAdjustmentSettings)
