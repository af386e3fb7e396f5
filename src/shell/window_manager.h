#pragma once

#include "foundation/theme.h"

#include <QString>
#include <QtGlobal>

class MainWindow;

// Keeps the main window's geometry, maximised state, dock layout, last tab and the Gestion
// dock's visibility in the platform settings store between runs, and colours the Windows
// title bar to match the theme.
class WindowManager
{
public:
    static constexpr int DEFAULT_WIDTH = 1280;
    static constexpr int DEFAULT_HEIGHT = 720;
    static constexpr const char *ORGANIZATION = "Ostrevik";
    static constexpr const char *APPLICATION = "Quorvin";
    static constexpr const char *MAXIMIZED_KEY = "main_window/is_maximized";
    static constexpr const char *GEOMETRY_KEY = "main_window/geometry";
    static constexpr const char *DOCK_STATE_KEY = "main_window/dock_state";
    static constexpr const char *TAB_KEY = "main_window/last_tab_index";
    static constexpr const char *GESTION_KEY = "main_window/gestion_dock_visible";

    explicit WindowManager(MainWindow *main_window);

    // Once, while the window is built and before its first tab switch.
    void restore_state();
    // At close, after the clean-ups.
    void save_state();
    // Windows only: dark mode, caption and text colour of the title bar for the theme.
    void apply_theme(const QString &theme_name);

    struct TitleBarColours
    {
        bool dark = true;
        quint32 caption = 0;
        quint32 text = 0;
    };
    // The palette of the theme ("dark" for a name it lacks); a palette without text colour
    // takes "#F0F0F0" for "dark" and "#1E1E1E" otherwise.
    static TitleBarColours title_bar_colours(const QString &theme_name, const ThemePalette &palette);

private:
    MainWindow *_main_window;
};
