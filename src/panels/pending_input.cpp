#include "panels/pending_input.h"

#include "editor/custom_spin_box.h"
#include "panels/text_properties_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

QWidget *focused_field_of(QWidget *panel)
{
    QWidget *focused = QApplication::focusWidget();
    return panel && focused && panel->isAncestorOf(focused) ? focused : nullptr;
}

// Typed digits wait for the end of the editing (keyboard tracking is off): shown again from the
// value, they are gone.
void drop_typed_digits(QAbstractSpinBox *box)
{
    const QSignalBlocker quiet(box);
    if (auto *whole = qobject_cast<QSpinBox *>(box))
        whole->setValue(whole->value());
    else if (auto *real = qobject_cast<QDoubleSpinBox *>(box))
        real->setValue(real->value());
}

} // namespace

void report_typed_input(QWidget *panel)
{
    QWidget *field = focused_field_of(panel);
    if (auto *box = qobject_cast<QAbstractSpinBox *>(field)) {
        box->interpretText(); // announces the value only when it changed
        return;
    }
    if (auto *content = dynamic_cast<TextContentEdit *>(field)) {
        content->report_typed();
        return;
    }
    auto *line = qobject_cast<QLineEdit *>(field);
    // An editable combo box reports the family the user picks, not what is typed in it.
    if (!line || !line->isModified() || qobject_cast<QComboBox *>(line->parentWidget()))
        return;
    line->setModified(false);
    emit line->editingFinished();
}

void end_pending_input(QWidget *panel, bool report)
{
    if (!panel)
        return;
    // Typed text first: a hold still running keeps the panel from being refreshed over it.
    if (report) {
        report_typed_input(panel);
    } else {
        QWidget *field = focused_field_of(panel);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
            drop_typed_digits(box);
        else if (auto *content = dynamic_cast<TextContentEdit *>(field))
            content->forget_typed();
        else if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setModified(false);
    }
    for (CustomSpinBox *spin : panel->findChildren<CustomSpinBox *>())
        spin->end_gesture(report);
}

bool page_reports_edits(const QWidget *panel)
{
    const auto *stack = panel ? qobject_cast<const QStackedWidget *>(panel->parentWidget()) : nullptr;
    return !stack || stack->currentWidget() == panel;
}
