#pragma once

#include "foundation/theme.h"

#include <QString>

class AppSettingsManager;

// Widgets that colour themselves when built (the step spin box) read the theme setting through
// the one settings store the application context registers here. Without one they take the
// default look. Interface thread only.
void set_panel_settings(AppSettingsManager *settings);
AppSettingsManager *panel_settings();

// The setting "theme" of the registered store, DEFAULT_THEME without a store or a value.
QString panel_theme_name();
// THEMES of that name (the dark palette for a name the table lacks).
ThemePalette panel_theme_palette();
