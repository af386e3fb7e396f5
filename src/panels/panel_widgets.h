#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// Small pieces every property panel builds the same way.

// Blocks the signals of all the panel's children, for its destructor: a field losing the focus
// as it is destroyed must not report into a half-destroyed panel.
void silence_fields(QWidget *panel);

// Chains the keyboard focus through the panel's fields in the order ACCESSIBILITY_TAB_ORDER gives
// for the key. Fields are found by object name (each field carries its attribute name); names
// the panel lacks, and fields that take no focus, are skipped.
void apply_tab_order(QWidget *panel, QAnyStringView panel_key);

// The style sheet of a colour swatch: the colour as background, a 1 px border, radius 4 px.
// Colour texts come from project files: only a valid colour reaches the sheet, written as
// "#rrggbb"; any other text gives a neutral swatch. An empty border colour takes the border of
// the current theme ("#2F2F35" when the palette has none).
QString swatch_style_sheet(const QString &color_text, const QString &border_color = QString());
void apply_swatch_style(QWidget *swatch, const QString &color_text, const QString &border_color = QString());

// Whether two colour texts name one colour, whatever the case of their digits; texts that name
// no colour are compared as text, case aside.
bool same_colour_text(const QString &a, const QString &b);
// Asks for a colour starting from `current`, under the title; the choice written "#rrggbb", or
// none when the dialog is cancelled or the colour shown is chosen again.
std::optional<QString> choose_other_colour(const QString &current, QWidget *parent, const QString &title);
// The style sheet of a colour button: the colour, written "#rrggbb", as its background, with its
// text in black or white, whichever reads on it.
QString colour_button_style(const QString &color);
// "#000000" on a light colour, "#FFFFFF" on a dark one (or a text that names no colour).
QString text_colour_on(const QString &color);

// The red "Supprimer" push button of the annotation panels that delete their object.
QPushButton *make_delete_button(QWidget *parent = nullptr);
QString delete_button_style_sheet();

// Escape in the field hands the keyboard focus to the annotation canvas; Enter (or Return)
// first calls report, then does the same.
void hand_focus_to_canvas_on_keys(QLineEdit *field, std::function<void()> report = {});

// Replaces the combo's list by the families, in their order, keeping the current family when it
// is among them (else the first is shown). Nothing is emitted.
void refill_font_list(QComboBox *combo, const QStringList &families);

// "{percent} %" of a 0..255 opacity, the percentage rounded to the nearest whole number.
QString opacity_percent_text(int alpha);
