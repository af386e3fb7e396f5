#pragma once

class AppContext;
class MainWindow;
class ProjectManager;

// The application-level entries of the menus: update check, problem report, preferences,
// theme, about box, archive recovery and guide. Made once by the context, which owns it.
// Interface thread only.
class MainActionHandler
{
public:
    explicit MainActionHandler(AppContext *context);

    // Silent: nothing is shown unless an update is found.
    void check_for_updates(bool silent = false);
    void show_bug_report_dialog();
    void show_preferences_dialog();
    // "dark" becomes "light", anything else "dark"; stored, then the window restyles.
    void toggle_theme();
    void show_about_dialog();
    // Opens a chosen ZIP archive as a project; unsaved work is offered for saving first, and
    // "Annuler" or a failed save opens nothing.
    void recover_project_from_zip();
    void show_readme_dialog();

    AppContext *context;
    MainWindow *main_win;
    ProjectManager *pm;
};
