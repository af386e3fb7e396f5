#pragma once

#include <QStringList>

// The font family names offered in font lists: sorted by character codes, without
// duplicates, empty names, vertical-writing variants ("@...") and symbol fonts.
QStringList clean_font_families(const QStringList &families);

// The platform font database's families as it lists them. Throws std::runtime_error
// when no font database can be reached (no graphical application object).
QStringList platform_font_families();
