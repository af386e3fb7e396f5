#pragma once

#include "foundation/theme.h"

#include <QString>

class AppContext;

// The colours of the welcome screen: the theme named by the "theme" setting ("dark" when the
// setting is absent or the context missing), its palette from THEMES ("dark" for a name the
// table lacks) completed with the derived colours.
QString welcome_theme_name(AppContext *context);
ThemePalette welcome_palette(AppContext *context);

// The style sheet the view manager gives a new welcome screen, by object name.
QString welcome_style_sheet(const QString &theme_name);
