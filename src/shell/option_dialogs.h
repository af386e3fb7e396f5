#pragma once

class MainWindow;
class QAction;
class QWidget;

// The "Aide et Options" dialogs that change or explain the keys, run modally over the main
// window through the message box provider (tests answer them unattended). The main action
// handler's entries call these.

// The preferences. Once accepted, the window's actions take the stored keys again, only the
// shown tab's actions keep theirs, and the box "Préférences Mises à Jour" tells that some
// changes need a restart. The plan grid reads its colours again at its next redraw.
void show_preferences_dialog(MainWindow *main_window);

// The shortcut cheat sheet over the parent; returns when the user closes it.
void show_shortcuts_cheat_sheet(QWidget *parent);

// The cheat sheet's entry with its fixed key, added to the window so that the key works on
// both tabs whatever menu shows the entry. Owned by the window.
QAction *create_cheat_sheet_action(QWidget *window);
