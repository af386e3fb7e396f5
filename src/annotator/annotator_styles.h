#pragma once

#include "foundation/json.h"

#include <QString>

#include <string>

struct TextLikeFields;

// The styles the annotation tab remembers for new objects, as maps keyed by record field names
// so they apply to a record directly. They last until the application closes and are not saved.
// Each is a JSON object; a key added later is applied like the first ones.
using ProbeStyle = Json; // samples, probes and ZPSO boxes
using ShapeStyle = Json; // shapes
using PlombStyle = Json; // lead letters
using TextStyle = Json; // free texts

// The values every start begins with. A size held as null is not chosen yet: the tools size the
// object from the background until the user picks one.
ProbeStyle initial_probe_style();
ShapeStyle initial_shape_style();
PlombStyle initial_plomb_style();
TextStyle initial_text_style();

// The font size a text or lead letter takes from the background when its style holds none.
int lettering_font_size(int adaptive_size);
// The style the next object takes: a copy of the remembered one whose unchosen size is the
// size given by the background (`adaptive_size`, as compute_adaptive_box_size gives it). The
// tools build from it and the tool pages show it, so what a page shows is what comes next.
ProbeStyle probe_style_for_next(const ProbeStyle &remembered, int adaptive_size);
Json lettering_style_for_next(const Json &remembered, int adaptive_size);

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

// Gives a new text or lead letter the look of a lettering style (colour, font, size, bold,
// italic, background and border); `default_color` where the style holds no colour.
void apply_lettering_style(TextLikeFields &fields, const Json &style, const char *default_color);
