#pragma once

#include <QString>

class QWidget;

// The theme a dialog opened over `window` takes: the setting "theme" of the main window's
// context, "dark" when the window is no main window (a test's bare dialog) or has no settings.
// The name is as stored; THEMES serves "dark" for a name it lacks.
QString theme_of_window(QWidget *window);
