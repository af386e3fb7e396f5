#include "annotator/annotator_styles.h"

#include "project/annotation_models.h"

#include <algorithm>

ProbeStyle initial_probe_style()
{
    // No box size until the user chooses one: the sample tool sizes the box from the background.
    return Json {
        { "color_hex", "#000000" },
        { "box_size", nullptr },
        { "line_width", 3 },
        { "font_family", "Arial" },
        { "line_style", "Plein" },
        { "arrowhead_style", "Plein" },
        { "has_box_background", true },
        { "show_number", true },
    };
}

ShapeStyle initial_shape_style()
{
    return Json {
        { "color_hex", "#000000" },
        { "size", 50 },
        { "line_width", 3 },
        { "is_filled", true },
        { "shape_type", "cercle" },
    };
}

namespace {

// No font size: the lead-letter and text tools compute one from the background.
Json blank_lettering_style(const char *colour_hex)
{
    return Json {
        { "color_hex", colour_hex },
        { "font_family", "Arial" },
        { "font_size", nullptr },
        { "is_bold", false },
        { "is_italic", false },
        { "has_background", false },
        { "background_color", "#FFFFFF" },
        { "has_border", false },
        { "border_color", "#000000" },
    };
}

} // namespace

PlombStyle initial_plomb_style()
{
    return blank_lettering_style("#096A09");
}

TextStyle initial_text_style()
{
    return blank_lettering_style("#000000");
}

int lettering_font_size(int adaptive_size)
{
    return std::max(12, int(adaptive_size * 1.3));
}

namespace {

// A copy of the style (an object even when the style is not one) whose `key` holds the style's
// size when it is a positive number, else `fallback`.
Json with_size(const Json &style, const char *key, int fallback)
{
    Json next = style.is_object() ? style : Json::object();
    const int chosen = style_value<int>(next, key, 0);
    next[key] = chosen > 0 ? chosen : fallback;
    return next;
}

} // namespace

ProbeStyle probe_style_for_next(const ProbeStyle &remembered, int adaptive_size)
{
    return with_size(remembered, "box_size", adaptive_size);
}

Json lettering_style_for_next(const Json &remembered, int adaptive_size)
{
    return with_size(remembered, "font_size", lettering_font_size(adaptive_size));
}

void apply_lettering_style(TextLikeFields &fields, const Json &style, const char *default_color)
{
    const int size = style_value<int>(style, "font_size", 0);
    if (size > 0)
        fields.font_size = size;
    fields.color_hex = style_text(style, "color_hex", default_color);
    fields.font_family = style_text(style, "font_family", "Arial");
    fields.is_bold = style_value<bool>(style, "is_bold", false);
    fields.is_italic = style_value<bool>(style, "is_italic", false);
    fields.has_background = style_value<bool>(style, "has_background", false);
    fields.background_color = style_text(style, "background_color", "#FFFFFF");
    fields.has_border = style_value<bool>(style, "has_border", false);
    fields.border_color = style_text(style, "border_color", "#000000");
}
