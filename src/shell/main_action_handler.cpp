/*
 * Carries out the menu entries that concern the whole application. Most methods only forward: to a
 * dialog function, to the update manager, or to the project manager once a path is chosen. The
 * dialog methods share their names with free functions, so the leading "::" is what keeps a call
 * from recursing into the method itself.
 */
#include "shell/main_action_handler.h"

#include "foundation/app_settings_manager.h"
#include "foundation/message_box_provider.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/help_dialogs.h"
#include "shell/option_dialogs.h"
#include "shell/ui_main_window.h"
#include "shell/update_manager.h"

MainActionHandler::MainActionHandler(AppContext *app_context)
    : context(app_context)
    , main_win(app_context->main_win)
    , pm(app_context->project_manager.get())
{ }

void MainActionHandler::check_for_updates(bool silent)
{
    if (context->update_manager)
        context->update_manager->check_for_updates(silent);
}

void MainActionHandler::show_bug_report_dialog()
{
    ::show_bug_report_dialog(main_win);
}

void MainActionHandler::show_preferences_dialog()
{
    ::show_preferences_dialog(main_win);
}

void MainActionHandler::toggle_theme()
{
    // The context holds the current theme. It changes first, because both the stored setting and
    // the restyling below follow it.
    context->current_theme
        = context->current_theme == QStringLiteral("dark") ? QStringLiteral("light") : QStringLiteral("dark");
    context->settings_manager->set(QStringLiteral("theme"), context->current_theme.toStdString());
    if (main_win)
        main_win->apply_theme();
}

void MainActionHandler::show_about_dialog()
{
    ::show_about_dialog(main_win);
}

void MainActionHandler::recover_project_from_zip()
{
    // Opening the archive replaces the open project, after the questions of every opening; no
    // dialog over a drawing under way.
    if (!pm->end_drawing())
        return;
    // The empty third field gives the dialog no starting folder. An empty path means that nothing
    // was chosen, and the open project then stays as it is.
    const QString path = get_open_file_name({ main_win, QStringLiteral("Récupérer un projet depuis une archive"),
        QString(), QStringLiteral("Archives ZIP (*.zip)") });
    if (path.isEmpty())
        return;
    pm->open_project_file(path);
}

void MainActionHandler::show_readme_dialog()
{
    ::show_readme_dialog(main_win);
}
