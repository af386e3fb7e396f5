/*
 * Reads two settings through a plain QWidget pointer, so a dialog needs to know only its parent
 * and not the main window's type. Each function casts to MainWindow, checks the chain down to the
 * settings manager and falls back when a link is null.
 */
#include "shell/window_theme.h"

#include "foundation/app_settings_manager.h"
#include "foundation/theme.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

QString theme_of_window(QWidget *window)
{
    // The cast yields null for a null pointer as well as for another class, so one test covers
    // both.
    const auto *main_window = qobject_cast<MainWindow *>(window);
    if (!main_window || !main_window->context || !main_window->context->settings_manager)
        return QString::fromLatin1(DEFAULT_THEME);
    return main_window->context->settings_manager->get_string(
        QStringLiteral("theme"), QString::fromLatin1(DEFAULT_THEME));
}

Json shortcuts_of_window(QWidget *window)
{
    const auto *main_window = qobject_cast<MainWindow *>(window);
    if (!main_window || !main_window->context || !main_window->context->settings_manager)
        return Json::object();
    const Json saved
        = main_window->context->settings_manager->get(QStringLiteral("preferences.shortcuts"), Json::object());
    return saved.is_object() ? saved : Json::object();
}
