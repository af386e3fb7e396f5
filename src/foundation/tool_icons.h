#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

// The blue that tool icons take in both themes.
inline constexpr QColor TOOL_ICON_TINT(10, 132, 255);
// Distinct icons whose tint is kept; beyond that, tinting is redone on each call.
inline constexpr int TINTED_ICON_CACHE_LIMIT = 50;

// Every pixel of the pixmap takes the colour and keeps its own alpha. A null pixmap
// comes back as it is.
QPixmap colorize_icon(const QPixmap &pixmap, const QColor &color);

// colorize_icon with TOOL_ICON_TINT, cached by size and pixmap cache key. The cache is
// never emptied: the palette holds a fixed set of icons. Interface thread only.
QPixmap colorize_icon_blue(const QPixmap &pixmap);
int tinted_icon_cache_size();

// The lead tool's drawn icon: "82" in bold blue, centred on a transparent square.
QPixmap create_plomb_icon(int size = 32);
// The font create_plomb_icon draws with: bold Arial, max(12, size / 2) pt.
QFont plomb_icon_font(int size);
