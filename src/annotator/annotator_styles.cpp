#include "annotator/annotator_styles.h"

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

PlombStyle initial_plomb_style()
{
    // No font size: the lead-letter tool computes one from the background.
    return Json {
        { "color_hex", "#096A09" },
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
