#pragma once

#include "foundation/message_box_provider.h"

#include <QString>

class QWidget;

// The standard modal boxes of the program, with French button labels. They run through the
// installed MessageBoxProvider, so tests answer them without a user. For a question with
// buttons of its own, fill a MessageBoxRequest and call run_message_box, for example:
//     MessageBoxRequest question { parent, QMessageBox::Question, title, text, {},
//         { { "Sauvegarder", QMessageBox::AcceptRole, QMessageBox::Save },
//           { "Quitter sans sauvegarder", QMessageBox::DestructiveRole, QMessageBox::Discard },
//           { "Annuler", QMessageBox::RejectRole, QMessageBox::Cancel } },
//         0, 2 };
//     switch (run_message_box(question)) { ... }   // Escape or closing gives 2
// Interface thread only.

// A question with "Oui" and "Non". The default button is "Oui" when default_answer is "yes"
// in any case, else "Non"; Escape and closing answer "Non". True only for "Oui".
bool ask_yes_no(QWidget *parent, const QString &title, const QString &text,
    const QString &default_answer = QStringLiteral("no"), const QString &informative_text = {});

// A critical box with one button "OK"; returns when it is closed.
void show_error(QWidget *parent, const QString &title, const QString &text);

// A warning box with one button "OK"; returns when it is closed.
void show_warning(QWidget *parent, const QString &title, const QString &text);

// An information box with one button "OK"; returns when it is closed.
void show_information(QWidget *parent, const QString &title, const QString &text);

// Registers the main window as a parent of last resort for dialogs. The shell calls it
// once the window exists; the window is held weakly, so its destruction needs no call.
void set_safe_parent_main_window(QWidget *window);
// The window registered there, or nullptr.
QWidget *safe_parent_main_window();

// A parent for a dialog opened from code that has none: the active window, else main_window
// when given (pass QPointer::data(), so a destroyed window reads as none), else the
// registered main window (shown or not), else the first visible top-level window; nullptr,
// with a warning, when there is none.
QWidget *get_safe_parent(QWidget *main_window = nullptr);
