/*
 * Builds two ready-made blocks for small dialogs, each appended to the end of the vertical layout
 * it is given, so the order of the calls is the order on screen. The widgets hang in Qt's parent
 * tree and are freed with it. No state is kept between calls: the caller reads the count from the
 * returned spin box.
 */
#include "annotator/dialog_sections.h"

#include "editor/custom_spin_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CustomSpinBox *add_arrow_count_section(
    QVBoxLayout *layout, QWidget *parent, int minimum, int maximum, const QString &tool_tip, const QString &help_text)
{
    auto *section = new QFrame(parent);
    section->setObjectName(QStringLiteral("panelSection"));
    auto *section_layout = new QVBoxLayout(section);
    section_layout->setContentsMargins(6, 6, 6, 6);
    section_layout->setSpacing(4);
    auto *count_row = new QHBoxLayout;
    auto *count_label = new QLabel(QStringLiteral("Nombre de flèches\u00a0:"), section);
    count_label->setObjectName(QStringLiteral("panelFieldLabel"));
    count_row->addWidget(count_label);
    auto *arrow_count = new CustomSpinBox(section);
    arrow_count->setRange(minimum, maximum);
    arrow_count->setValue(1);
    arrow_count->setToolTip(tool_tip);
    count_row->addWidget(arrow_count);
    // The row was created without a parent; this call makes the section's layout its owner.
    section_layout->addLayout(count_row);
    auto *help = new QLabel(help_text, section);
    help->setObjectName(QStringLiteral("panelSubtitle"));
    help->setStyleSheet(QStringLiteral("color: #888; font-size: 10px;"));
    help->setWordWrap(true);
    section_layout->addWidget(help);
    layout->addWidget(section);
    return arrow_count;
}

void add_ok_cancel_buttons(QVBoxLayout *layout, QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // Setting the texts by hand keeps them independent of Qt's own translations; the button roles,
    // and so the accepted and rejected signals, stay as they were.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}
