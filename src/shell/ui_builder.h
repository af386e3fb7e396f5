#pragma once

#include "foundation/json.h"

#include <QString>

class AppContext;
class MainWindow;

// Assembles the main window's interface once, in a fixed order (central tabs and pages, the
// tabs' controllers, the docks, the signal wiring, the theme, the keys), and restyles it
// whenever the theme changes. The window owns everything built here.
class UIBuilder
{
public:
    static constexpr int PROPERTIES_MIN_WIDTH = 190;
    static constexpr int PROPERTIES_MAX_WIDTH = 360;
    static constexpr int PROPERTIES_DEFAULT_WIDTH = 230;
    // Smaller drags are not worth a settings write.
    static constexpr int PROPERTIES_WIDTH_STEP = 4;
    static constexpr int TOOLS_DOCK_WIDTH = 200;
    static constexpr int GESTION_DOCK_WIDTH = 200;
    static constexpr const char *PROPERTIES_WIDTH_KEY = "preferences.general.properties_dock_width";

    UIBuilder(MainWindow *main_win, AppContext *context);

    void setup_ui();
    // The theme's style sheet on the window, then the tinted palette icons and the grid colour.
    void apply_theme();
    // The palette icon's file under the carried resources; the file may be missing.
    QString get_icon_path(const QString &icon_name) const;

    // The stored properties width as the dock starts with: missing, zero or not a number
    // gives the default; anything else is clamped to the allowed range.
    static int preferred_properties_width(const Json &stored);
    void _on_properties_dock_width_changed(int width);

    MainWindow *main_win;
    AppContext *context;
    int last_saved_properties_width = PROPERTIES_DEFAULT_WIDTH;

private:
    void _build_central_area();
    void _build_tabs_and_panels();
    void _build_docks();
    void _build_properties_manager();
};
