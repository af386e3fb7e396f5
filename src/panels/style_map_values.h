#pragma once

#include "editor/property_panel.h"

#include <QString>

// Readers of a tool's style map: the value under the key, or the fallback when the map is
// missing, holds no such key, or holds a value of another type there.
QString style_map_text(const StyleMap *style, const char *key, const QString &fallback);
// A number is cut to its whole part.
int style_map_int(const StyleMap *style, const char *key, int fallback);
bool style_map_bool(const StyleMap *style, const char *key, bool fallback);
