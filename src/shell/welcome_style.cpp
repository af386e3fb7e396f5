/*
 * Turns the stored theme setting into the colours and the style sheet of the welcome screen. The
 * name is resolved first, then looked up in THEMES and completed by enrich_palette(); the style
 * sheet starts from a name rather than a context, so it does not read the setting itself. Nothing
 * is kept between calls.
 */
#include "shell/welcome_style.h"

#include "foundation/app_settings_manager.h"
#include "shell/app_context.h"

QString welcome_theme_name(AppContext *context)
{
    if (!context || !context->settings_manager)
        return QString::fromLatin1(DEFAULT_THEME);
    const Json stored = context->settings_manager->get(QStringLiteral("theme"), DEFAULT_THEME);
    // A value of another JSON type would make get<std::string>() throw, so a number here counts as
    // no theme at all.
    if (!stored.is_string())
        return QString::fromLatin1(DEFAULT_THEME);
    return QString::fromStdString(stored.get<std::string>());
}

ThemePalette welcome_palette(AppContext *context)
{
    const QString name = welcome_theme_name(context);
    return enrich_palette(name, THEMES.value(name));
}

QString welcome_style_sheet(const QString &theme_name)
{
    const ThemePalette palette = enrich_palette(theme_name, THEMES.value(theme_name));
    const QString border = palette.value(QStringLiteral("panel_section_border"), QStringLiteral("#2F2F35"));
    const QString card = palette.value(QStringLiteral("panel_section_bg"), QStringLiteral("#25262C"));
    // Only the name "dark" takes this fixed, slightly see-through background, alpha 240 of 255;
    // the palette is not asked for it.
    const QString background = theme_name == QLatin1String("dark")
        ? QStringLiteral("rgba(18, 20, 25, 240)")
        : palette.value(QStringLiteral("bg_main"), QStringLiteral("#F5F5F7"));
    const QString accent = palette.value(QStringLiteral("accent"), QStringLiteral("#0A84FF"));
    // Without a hover colour the card keeps its own, and only the border turns to the accent.
    const QString hover = palette.value(QStringLiteral("panel_section_hover_bg"), card);
    // %3 serves twice, for the card border and for the separator, so both change together.
    return QStringLiteral("#WelcomeScreenWidget { background-color: %1; border: none; border-radius: 20px; }\n"
                          "QFrame#WelcomeCard { background-color: %2; border: 1px solid %3; border-radius: 14px; "
                          "padding: 4px; }\n"
                          "QFrame#WelcomeCard:hover { background-color: %4; border: 1px solid %5; }\n"
                          "QFrame#WelcomeCard QLabel { background: transparent; }\n"
                          "QFrame#WelcomeSeparator { background-color: %3; border: none; max-height: 1px; }\n"
                          "QFrame#RecentProjectsSection { background: transparent; border: none; }\n"
                          "QFrame#RecentProjectsSection QLabel { background: transparent; }\n")
        .arg(background, card, border, hover, accent);
}
