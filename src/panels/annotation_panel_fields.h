#pragma once

#include "editor/custom_spin_box.h"
#include "panels/panel_widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>

// Small builders shared by the sample and ZPSO panels, whose fields look and behave alike.
namespace annotation_panel_fields {

inline const QStringList &line_styles()
{
    static const QStringList styles { QStringLiteral("Plein"), QStringLiteral("Tirets"), QStringLiteral("Pointillés") };
    return styles;
}

inline const QStringList &arrowheads()
{
    static const QStringList styles { QStringLiteral("Plein"), QStringLiteral("Ouvert"), QStringLiteral("Point") };
    return styles;
}

inline QFrame *section(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("panelSection"));
    return frame;
}

// A field grid flush with its section: spacing 6 across and 4 down.
inline void init_field_grid(QGridLayout *grid)
{
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
}

inline QLabel *field_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("panelFieldLabel"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

inline void describe(QWidget *widget, const char *name, const QString &tooltip, const QString &accessible)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!tooltip.isEmpty())
        widget->setToolTip(tooltip);
    widget->setAccessibleName(accessible);
}

inline void describe_spin(CustomSpinBox *spin, const char *name, const QString &tooltip, const QString &accessible)
{
    spin->setObjectName(QString::fromLatin1(name));
    spin->setToolTip(tooltip);
    spin->setAccessibleName(accessible);
    spin->setAccessibleNameInner(accessible);
}

// An editable font list: a family missing from the list is still shown, and reported, as it is.
inline QComboBox *font_combo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// Shows the text in the combo: the matching entry, else the text itself in the edit field.
inline void show_combo_text(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->isEditable())
        combo->setEditText(text);
}

// The last section of a panel: the red delete button alone in its frame, added to the layout.
// Its tooltip is what it does followed by the key that does the same, named as the menus name it.
inline QPushButton *add_delete_section(
    QWidget *panel, QVBoxLayout *main_layout, const QString &what, const QString &accessible)
{
    const QString tooltip
        = QStringLiteral("%1 (%2)").arg(what, QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText));
    QFrame *delete_section = section(panel);
    auto *delete_layout = new QVBoxLayout(delete_section);
    delete_layout->setContentsMargins(4, 4, 4, 4);
    delete_layout->setSpacing(6);
    QPushButton *button = make_delete_button(delete_section);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    delete_layout->addWidget(button);
    main_layout->addWidget(delete_section);
    return button;
}

} // namespace annotation_panel_fields
