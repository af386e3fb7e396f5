#pragma once

#include <QAnyStringView>
#include <QMap>
#include <QString>
#include <QStringList>

// Colour name -> colour text ("#RRGGBB"). The two built-in palettes carry 18 names;
// enrich_palette and get_stylesheet add derived ones to copies.
using ThemePalette = QMap<QString, QString>;

// The built-in looks, "dark" (the default) and "light", keyed by theme name. Widgets
// that colour themselves look a palette up here; value() serves "dark" for a name the
// table lacks, so a stray setting never leaves a widget without colours.
struct ThemeTable
{
    bool contains(QAnyStringView name) const;
    const ThemePalette &value(QAnyStringView name) const;
    const ThemePalette &operator[](QAnyStringView name) const { return value(name); }
    QStringList keys() const;
};
inline constexpr ThemeTable THEMES {};

inline constexpr char DEFAULT_THEME[] = "dark";

// Colour arithmetic on "#RRGGBB" or "#RGB" texts; results are "#RRGGBB" in upper case.
// Each channel becomes the whole part of c + (target - c) * ratio, kept within 0..255.
// A text that is not such a colour comes back unchanged.
QString mix_colors(const QString &color, const QString &target, double ratio);
QString lighten(const QString &color, double ratio = 0.15);
QString darken(const QString &color, double ratio = 0.15);

// A copy of the palette plus the hover, scroll-handle, status-border and disabled-text colours
// derived from it. "dark" derives by lightening; any other name mixes toward the accent.
// A derived colour whose source colour the palette lacks is left out.
ThemePalette enrich_palette(const QString &theme_name, const ThemePalette &palette);
inline ThemePalette enrich_palette(const ThemePalette &palette, const QString &theme_name)
{
    return enrich_palette(theme_name, palette);
}

// The application style sheet for the theme (the "dark" palette for an unknown name, still
// derived under the given name) and font family. touch_mode appends the enlarged
// context-menu rules; the caller tells whether touch mode is on.
QString get_stylesheet(const QString &theme_name, const QString &font_family, bool touch_mode = false);
