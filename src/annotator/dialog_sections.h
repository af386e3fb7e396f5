#pragma once

#include <QString>

class CustomSpinBox;
class QDialog;
class QVBoxLayout;
class QWidget;

// Sections shared by the annotator's small selection dialogs.

// Adds the "Nombre de flèches" section (label, spin box, help line) to `layout` and returns the spin box.
CustomSpinBox *add_arrow_count_section(
    QVBoxLayout *layout, QWidget *parent, int minimum, int maximum, const QString &tool_tip, const QString &help_text);

// Adds the "OK"/"Annuler" button box wired to the dialog's accept/reject.
void add_ok_cancel_buttons(QVBoxLayout *layout, QDialog *dialog);
