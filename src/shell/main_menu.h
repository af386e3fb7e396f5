#pragma once

class AppContext;
class MainWindow;

// Fills the window's menu bar once and creates its action map, the map's aliases and the dock
// toggles. Every map action is also added to the window, so that its key acts while its menu
// is hidden; which of them hold their keys is the window's per-tab key rule, applied last.
// Needs the docks, both tabs and the annotation canvas.
void setup_main_menu(MainWindow *main_win, AppContext *context);
