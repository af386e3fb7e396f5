#pragma once

#include "foundation/json.h"

#include <QString>

#include <string>

// The styles the annotation tab remembers for new objects, as maps keyed by record field names
// so they apply to a record directly. They last until the application closes and are not saved.
// Each is a JSON object; a key added later is applied like the first ones.
using ProbeStyle = Json; // samples, probes and ZPSO boxes
using ShapeStyle = Json; // shapes
using PlombStyle = Json; // lead letters

// The values every start begins with.
ProbeStyle initial_probe_style();
ShapeStyle initial_shape_style();
PlombStyle initial_plomb_style();

// A style's value for a key, or the fallback when the style lacks the key, holds null or holds
// a value of another type: styles are maps anyone may have written into.
template <class Value> Value style_value(const Json &style, const char *key, Value fallback)
{
    if (!style.is_object() || !style.contains(key) || style[key].is_null())
        return fallback;
    try {
        return style[key].get<Value>();
    } catch (const Json::exception &) {
        return fallback;
    }
}

inline QString style_text(const Json &style, const char *key, const char *fallback)
{
    const auto it = style.is_object() ? style.find(key) : style.end();
    if (it != style.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromUtf8(fallback);
}
