#pragma once

// The French error box of the program. Throw the classes of app_errors.h (or let std
// exceptions through), catch where the user's operation starts, and show:
//     try { ... }
//     catch (...) {
//         show_user_friendly_error(parent, UserError::from_current_exception(), "la sauvegarde du projet");
//     }

#include "foundation/app_errors.h"
#include "foundation/error_classification.h"

#include <QString>

#include <exception>

class QWidget;

// A modal critical box for a failure during an operation (a phrase that follows "lors de",
// possibly empty): the caller's title when not empty, else the classified one, the French
// explanation with the failure's reason, the suggestions, and the buttons "OK" and "Plus
// d'aide". "Plus d'aide" opens the help dialog over the same window, in the window's theme,
// with everything known of the failure. Returns when everything is closed; never throws.
// parent may be null.
void show_user_friendly_error(
    QWidget *parent, const UserError &error, const QString &operation = {}, const QString &title = {});
void show_user_friendly_error(
    QWidget *parent, const std::exception &error, const QString &operation = {}, const QString &title = {});

// The same box, for the last-resort handler: a box that cannot be shown throws here instead
// of being logged, so that the handler can write the failure somewhere else.
void present_user_friendly_error(
    QWidget *parent, const UserError &error, const QString &operation = {}, const QString &title = {});
