/*
 * Answers theme questions from one registered settings store, read anew at each call so that a
 * changed setting counts from the next one.
 */
#include "editor/panel_theme.h"

#include "foundation/app_settings_manager.h"

namespace {
// Not owned: it must outlive its registration or be replaced by null.
AppSettingsManager *registered_settings = nullptr;
}

void set_panel_settings(AppSettingsManager *settings)
{
    registered_settings = settings;
}

AppSettingsManager *panel_settings()
{
    return registered_settings;
}

QString panel_theme_name()
{
    const QString fallback = QString::fromLatin1(DEFAULT_THEME);
    if (!registered_settings)
        return fallback;
    const QString name = registered_settings->get_string(QStringLiteral("theme"), fallback);
    return name.isEmpty() ? fallback : name;
}

ThemePalette panel_theme_palette()
{
    return THEMES.value(panel_theme_name());
}
