#pragma once

#include "foundation/json.h"

#include <QString>

class QWidget;

// The theme a dialog opened over `window` takes: the setting "theme" of the main window's
// context, "dark" when the window is no main window (a test's bare dialog) or has no settings.
// The name is as stored; THEMES serves "dark" for a name it lacks.
QString theme_of_window(QWidget *window);

// The keys set in the preferences (the setting "preferences.shortcuts") of the main window's
// context; an empty object when the window is no main window or has no settings.
Json shortcuts_of_window(QWidget *window);
