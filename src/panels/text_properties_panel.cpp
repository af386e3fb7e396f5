/*
 * Edits the text, font and frame of a TextModel or a PlombModel, both read through their common
 * TextLikeFields. The two update methods gather their values into one Shown and hand it to _show,
 * which mutes the fields while loading them. An edit goes from its field to _emit_property_change
 * and leaves as two signals. The text field differs: it reports through a callback when it is left
 * or asked to, not at each keystroke. get_changes relies on no edit marks and simply compares the
 * fields with the record it is given.
 */
#include "panels/text_properties_panel.h"

#include "editor/custom_spin_box.h"
#include "panels/annotation_panel_fields.h"
#include "panels/panel_field_table.h"
#include "panels/panel_widgets.h"
#include "panels/panel_window_access.h"
#include "panels/pending_input.h"
#include "panels/style_map_values.h"
#include "project/annotation_models.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace text_panel_detail {

// A size the style holds above 0, else the fallback: the lead-letter style starts without one.
int style_size(const StyleMap *style, const char *key, int fallback)
{
    // Reading with 0 as the fallback sends a missing key, a value of another type, zero and
    // negative sizes down the same path. So does 0.8, which is cut to 0.
    const int value = style_map_int(style, key, 0);
    return value > 0 ? value : fallback;
}

// The result points into the record and lives no longer than it. A null record gives null, which
// get_changes counts on.
const TextLikeFields *text_fields_of(const Record *record)
{
    if (const auto *text = dynamic_cast<const TextModel *>(record))
        return text;
    if (const auto *plomb = dynamic_cast<const PlombModel *>(record))
        return plomb;
    return nullptr;
}

QLabel *capital_label(const QString &text, QWidget *parent)
{
    return annotation_panel_fields::field_label(text.toUpper(), parent);
}

// The button has no text, so the accessible description has to say what it shows.
QPushButton *make_swatch(
    const char *name, const QString &tooltip, const QString &accessible, const QString &description, QWidget *parent)
{
    auto *swatch = new QPushButton(parent);
    annotation_panel_fields::describe(swatch, name, tooltip, accessible);
    swatch->setAccessibleDescription(description);
    swatch->setFixedSize(TextPropertiesPanel::SWATCH_WIDTH, TextPropertiesPanel::SWATCH_HEIGHT);
    return swatch;
}

} // namespace text_panel_detail

namespace text_pf = annotation_panel_fields;

// shown_text_ holds the text last loaded by show_text or last reported. Whatever differs from it
// has been typed since, and that is how report_typed finds text still waiting.
TextContentEdit::TextContentEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{ }

// Reports on every loss of focus, changed text or not, so the receiver must accept the same text
// again.
void TextContentEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    _report();
}

void TextContentEdit::_report()
{
    // Stored before the callback runs, so a report_typed called from inside it finds nothing new.
    // Without a callback the text still counts as reported.
    shown_text_ = toPlainText();
    if (report)
        report(shown_text_);
}

void TextContentEdit::show_text(const QString &text)
{
    shown_text_ = text;
    // setPlainText resets the cursor and the undo history, so an identical text is left alone.
    // This matters when the record is shown again while the user is in the field.
    if (toPlainText() != text)
        setPlainText(text);
}

// Sends text typed but not yet reported, without waiting for the focus to leave, and tells whether
// there was some. After show_text("A") and typing up to "AB", the first call reports and returns
// true, and a second returns false.
bool TextContentEdit::report_typed()
{
    if (toPlainText() == shown_text_)
        return false;
    _report();
    return true;
}

void TextContentEdit::_leave()
{
    // Giving up the focus reports the text through focusOutEvent.
    clearFocus();
    // Without such a window around the field, the focus is just given up.
    if (PanelWindowAccess *window = find_panel_main_window(this))
        window->focus_annotation_canvas();
}

void TextContentEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape does not undo the typing: leaving the field reports the text as it stands.
    if (event->key() == Qt::Key_Escape) {
        _leave();
        event->accept();
        return;
    }
    // Return is the main key and Enter the keypad's. Without Ctrl both go on to the base class and
    // edit the text as usual.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter adds the keypad modifier: Ctrl with it is ordinary editing.
    if (enter && event->modifiers() == Qt::ControlModifier) {
        // Reported explicitly, so the text goes out even if giving up the focus brings no
        // focusOutEvent. When it does bring one, the same text is reported twice.
        _report();
        _leave();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

TextPropertiesPanel::TextPropertiesPanel(QWidget *parent)
    : QWidget(parent)
{
    _build();
    _connect_fields();
    // Starts the page as if for a tool without a style: Arial at BLANK_FONT_SIZE, no option
    // ticked, and the text field disabled until a record is shown.
    update_display_for_tool(nullptr);
    apply_tab_order(this, "annotator_text_panel");
}

TextPropertiesPanel::~TextPropertiesPanel()
{
    // The content field loses its focus as the window is torn down: nothing may report into a
    // half-destroyed panel.
    content_edit->report = nullptr;
    // Clearing the callback silences the text field alone; the other fields report through Qt
    // signals.
    silence_fields(this);
}

// Creates and places the widgets in three sections: content, font, colours. Nothing is connected
// until _connect_fields, so the setup here reports nothing.
void TextPropertiesPanel::_build()
{
    using text_panel_detail::capital_label;
    using text_panel_detail::make_swatch;
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);

    title_label = new QLabel(QStringLiteral("Propriétés du Texte"), this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    title_label->setWordWrap(true);
    main_layout->addWidget(title_label);

    // In sections like every other field, so that nothing lies on the dock's edge.
    QFrame *content_section = text_pf::section(this);
    auto *content_layout = new QVBoxLayout(content_section);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(4);
    content_layout->addWidget(new QLabel(QStringLiteral("Contenu\u00a0:"), content_section));
    content_edit = new TextContentEdit(content_section);
    text_pf::describe(content_edit, "content_edit",
        QStringLiteral("Texte affiché dans l'annotation. Appuyez sur Échap ou Ctrl+Entrée pour quitter le champ."),
        QStringLiteral("Contenu du texte"));
    content_edit->setFixedHeight(CONTENT_HEIGHT);
    content_layout->addWidget(content_edit);
    main_layout->addWidget(content_section);

    // Font.
    QFrame *font_section = text_pf::section(this);
    auto *font_grid = new QGridLayout(font_section);
    text_pf::init_field_grid(font_grid);
    font_family_combo = text_pf::font_combo(font_section);
    text_pf::describe(font_family_combo, "font_family_combo", QStringLiteral("Police utilisée pour ce texte."),
        QStringLiteral("Police du texte"));
    font_size_spin = new CustomSpinBox(font_section);
    font_size_spin->setRange(2, 200);
    font_size_spin->setSuffix(QStringLiteral(" px"));
    text_pf::describe_spin(font_size_spin, "font_size_spin", QStringLiteral("Taille de la police en pixels."),
        QStringLiteral("Taille du texte"));
    const std::pair<QString, QWidget *> fields[] = {
        { QStringLiteral("Police"), font_family_combo },
        { QStringLiteral("Taille"), font_size_spin },
    };
    // Label and field take a row each: "Police" rows 0 and 1, "Taille" 2 and 3. The bold and
    // italic boxes then land on rows 4 and 5.
    int row = 0;
    for (const auto &[text, field] : fields) {
        QLabel *label = text_pf::field_label(text, font_section);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setMinimumWidth(80);
        font_grid->addWidget(label, row++, 0, Qt::AlignLeft);
        font_grid->addWidget(field, row++, 0);
        font_fields.append({ label, field });
    }
    bold_check = new QCheckBox(QStringLiteral("Gras"), font_section);
    text_pf::describe(bold_check, "bold_check", QStringLiteral("Appliquer un style gras au texte."),
        QStringLiteral("Activer le texte en gras"));
    italic_check = new QCheckBox(QStringLiteral("Italique"), font_section);
    text_pf::describe(italic_check, "italic_check", QStringLiteral("Appliquer un style italique au texte."),
        QStringLiteral("Activer le texte en italique"));
    font_grid->addWidget(bold_check, row++, 0);
    font_grid->addWidget(italic_check, row++, 0);
    main_layout->addWidget(font_section);

    // Colours.
    QFrame *color_section = text_pf::section(this);
    auto *color_grid = new QGridLayout(color_section);
    text_pf::init_field_grid(color_grid);
    // The rows of this grid are written out: headings on 0, 2 and 4, their controls on 1, 3 and 5.
    // Inserting a heading means renumbering those below it.
    color_grid->addWidget(capital_label(QStringLiteral("Couleur du texte"), color_section), 0, 0, 1, 2);
    color_button = new QPushButton(QStringLiteral("Couleur…"), color_section);
    text_pf::describe(color_button, "color_button", QStringLiteral("Choisir la couleur du texte."),
        QStringLiteral("Choisir la couleur du texte"));
    color_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    color_grid->addWidget(color_button, 1, 0, 1, 2);

    // Puts a check box and its swatch side by side, with the stretch keeping them together on the
    // left. The returned layout has no parent, so it must be added to another one, which then owns
    // it.
    const auto toggle_row = [](QCheckBox *check, QPushButton *swatch) {
        auto *line = new QHBoxLayout();
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(check);
        line->addWidget(swatch);
        line->addStretch();
        return line;
    };
    color_grid->addWidget(capital_label(QStringLiteral("Fond"), color_section), 2, 0, 1, 2);
    bg_check = new QCheckBox(QStringLiteral("Activer"), color_section);
    text_pf::describe(bg_check, "bg_check", QStringLiteral("Activer un fond coloré derrière le texte."),
        QStringLiteral("Activer un fond coloré"));
    bgcolor_button = make_swatch("bgcolor_button", QStringLiteral("Choisir la couleur de fond."),
        QStringLiteral("Choisir la couleur de fond"),
        QStringLiteral("Bouton sans texte affichant la couleur de fond sélectionnée."), color_section);
    color_grid->addLayout(toggle_row(bg_check, bgcolor_button), 3, 0, 1, 2);

    color_grid->addWidget(capital_label(QStringLiteral("Bordure"), color_section), 4, 0, 1, 2);
    border_check = new QCheckBox(QStringLiteral("Activer"), color_section);
    text_pf::describe(border_check, "border_check", QStringLiteral("Activer la bordure autour du texte."),
        QStringLiteral("Activer une bordure colorée"));
    bordercolor_button = make_swatch("bordercolor_button", QStringLiteral("Choisir la couleur de la bordure."),
        QStringLiteral("Choisir la couleur de bordure"),
        QStringLiteral("Bouton sans texte affichant la couleur de bordure sélectionnée."), color_section);
    color_grid->addLayout(toggle_row(border_check, bordercolor_button), 5, 0, 1, 2);
    main_layout->addWidget(color_section);

    main_layout->addStretch();
}

void TextPropertiesPanel::_connect_fields()
{
    // This callback is no Qt signal, so a QSignalBlocker on the field does not stop it. Code that
    // must keep the text field quiet has to clear `report` itself, as the destructor and
    // update_display_for_tool do.
    content_edit->report = [this](const QString &text) { _emit_property_change(QStringLiteral("text"), text); };
    const panel_field_table::Report report
        = [this](const QString &field, const QVariant &value) { _emit_property_change(field, value); };
    // The names are the keys sent with each edit, and get_changes writes the same ones. Keep both
    // in step when adding a field.
    panel_field_table::connect_rows(this,
        {
            { font_size_spin, "font_size" },
            { bold_check, "is_bold" },
            { italic_check, "is_italic" },
            { bg_check, "has_background" },
            { border_check, "has_border" },
        },
        report);
    // The font family also takes font_shown_, the name the combo last showed, so _show and
    // update_font_list have to refresh it whenever they change the combo.
    panel_field_table::connect_font_family(this, font_family_combo, font_shown_, report);
    // The colour buttons only ask for a colour. The text colour has a signal of its own, while
    // background and border share one and are told apart by its argument.
    connect(color_button, &QPushButton::clicked, this, &TextPropertiesPanel::color_requested);
    connect(bgcolor_button, &QPushButton::clicked, this,
        [this] { emit extra_color_requested(QStringLiteral("background")); });
    connect(bordercolor_button, &QPushButton::clicked, this,
        [this] { emit extra_color_requested(QStringLiteral("border")); });
}

// The tool display is offered as UpdateDisplayForTool, a different operation from UpdateForTool,
// which is refused here.
bool TextPropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateDisplayForTool:
    case Operation::GetChanges:
    case Operation::SetCompactMode:
    case Operation::FocusFirstField:
    case Operation::UpdateFontList:
        return true;
    default:
        return false;
    }
}

void TextPropertiesPanel::_emit_property_change(const QString &key, const QVariant &value)
{
    // The filter for edits from all the fields, typed text included. The keyed signal goes first,
    // so it has been handled by direct slots before the general one follows.
    if (!page_reports_edits(this))
        return;
    emit property_value_changed(key, value);
    emit property_changed();
}

void TextPropertiesPanel::_show(const Shown &values)
{
    // The blockers cover the fields that signal through Qt and lift on return. The spin box is
    // muted separately, and its earlier state is put back at the end.
    const QSignalBlocker b1(content_edit), b2(font_family_combo), b3(bold_check), b4(italic_check), b5(bg_check),
        b6(border_check);
    const bool was_size = font_size_spin->blockSignalsInner(true);
    // Replacing the text of a focused field is no loss of focus: nothing is reported.
    content_edit->show_text(values.text);
    text_pf::show_combo_text(font_family_combo, values.font_family);
    // Read back from the combo instead of copied from `values`, so it matches what is really
    // displayed.
    font_shown_ = font_family_combo->currentText();
    font_size_spin->show_value(values.font_size);
    bold_check->setChecked(values.is_bold);
    italic_check->setChecked(values.is_italic);
    bg_check->setChecked(values.has_background);
    border_check->setChecked(values.has_border);
    // Swatches are painted even when their box is unticked, so the colour is already visible when
    // the user turns the option on.
    apply_swatch_style(bgcolor_button, values.background_color);
    apply_swatch_style(bordercolor_button, values.border_color);
    font_size_spin->blockSignalsInner(was_size);
}

void TextPropertiesPanel::update_display(const Record &record)
{
    const TextLikeFields *fields = text_panel_detail::text_fields_of(&record);
    if (!fields)
        return;
    // The order must follow the members of Shown. Several neighbours have the same type, so two
    // swapped flags would compile and just show in the wrong boxes.
    _show({ fields->text, fields->font_family, fields->font_size, fields->is_bold, fields->is_italic,
        fields->has_background, fields->background_color, fields->has_border, fields->border_color });
    // The tool display disables the text field; a record has text to edit.
    content_edit->setEnabled(true);
}

// A tool has no text yet, so that field is blank and disabled while the others show the style.
// Options missing from the style read as off, with a white background and a black border colour
// held ready.
void TextPropertiesPanel::update_display_for_tool(const StyleMap *style)
{
    using namespace text_panel_detail;
    _show({ QString(), style_map_text(style, "font_family", QStringLiteral("Arial")),
        style_size(style, "font_size", BLANK_FONT_SIZE), style_map_bool(style, "is_bold", false),
        style_map_bool(style, "is_italic", false), style_map_bool(style, "has_background", false),
        style_map_text(style, "background_color", QStringLiteral("#FFFFFF")),
        style_map_bool(style, "has_border", false), style_map_text(style, "border_color", QStringLiteral("#000000")) });
    // Disabling a focused field hands its focus on; the blank text must not be reported then.
    const auto report = std::exchange(content_edit->report, nullptr);
    content_edit->setEnabled(false);
    // Put back at once, because the next record shown needs the same callback.
    content_edit->report = report;
}

PropertyChanges TextPropertiesPanel::get_changes(const Record *record)
{
    // A null record or one without text fields gets this empty object back. The colours are not
    // compared, since they leave the panel as requests.
    PropertyChanges changes = PropertyChanges::object();
    const TextLikeFields *fields = text_panel_detail::text_fields_of(record);
    if (!fields)
        return changes;
    // Adds the key only on a difference, converting to the UTF-8 string the JSON object holds.
    const auto text_change = [&changes](const char *key, const QString &shown, const QString &stored) {
        if (shown != stored)
            changes[key] = shown.toStdString();
    };
    const auto flag_change = [&changes](const char *key, bool shown, bool stored) {
        if (shown != stored)
            changes[key] = shown;
    };
    // Read straight from the editor, so text typed but not yet reported is included.
    text_change("text", content_edit->toPlainText(), fields->text);
    text_change("font_family", font_family_combo->currentText(), fields->font_family);
    // With 12 in the record and 14 in the field, the result holds "font_size" at 14; with 12 in
    // both, the key is absent.
    if (font_size_spin->value() != fields->font_size)
        changes["font_size"] = font_size_spin->value();
    flag_change("is_bold", bold_check->isChecked(), fields->is_bold);
    flag_change("is_italic", italic_check->isChecked(), fields->is_italic);
    flag_change("has_background", bg_check->isChecked(), fields->has_background);
    flag_change("has_border", border_check->isChecked(), fields->has_border);
    return changes;
}

void TextPropertiesPanel::set_compact_mode(bool compact)
{
    _compact_mode = compact;
    // The short form just drops the ellipsis from the button.
    color_button->setText(compact ? QStringLiteral("Couleur") : QStringLiteral("Couleur…"));
}

void TextPropertiesPanel::focus_first_field()
{
    // A disabled widget cannot take the focus, so in tool mode it goes to the font family, the
    // next field down.
    if (content_edit->isEnabled())
        content_edit->setFocus(Qt::TabFocusReason);
    else
        font_family_combo->setFocus(Qt::TabFocusReason);
}

void TextPropertiesPanel::update_font_list(const QStringList &families)
{
    refill_font_list(font_family_combo, families);
    // Refilling can alter the text on display, so the remembered family is read again.
    font_shown_ = font_family_combo->currentText();
}

#include "moc_text_properties_panel.cpp"
