/*
 * Builds the form page for a sample or an SV/SD probe and moves values between its widgets and
 * either an AnnotationModel or a style map. The constructor reads the last colour, creates the
 * widgets, wires them and paints the swatch, in that order, since the later steps use the widgets.
 * The page is filled with field signals blocked, so showing a value is not taken for an edit. A
 * field edit leaves through _emit_property_change; a colour choice goes through set_current_color,
 * which also remembers the colour. While _updates_blocked is set, no field edit leaves and neither
 * filling method overwrites the fields.
 */
#include "panels/probe_properties_panel.h"

#include "annotator/annotator_tab.h"
#include "editor/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "foundation/message_box_provider.h"
#include "panels/annotation_panel_fields.h"
#include "panels/base_tool_panel.h"
#include "panels/panel_field_table.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"
#include "panels/style_map_values.h"
#include "project/annotation_models.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace probe_panel_detail {

// The swatch narrows from 30 to 24 px in compact mode; its height stays 22 px in both.
constexpr int SWATCH_WIDE = 30;
constexpr int SWATCH_COMPACT = 24;
constexpr int SWATCH_HEIGHT = 22;

} // namespace probe_panel_detail

namespace probe_pf = annotation_panel_fields;
using probe_panel_detail::SWATCH_COMPACT;
using probe_panel_detail::SWATCH_HEIGHT;
using probe_panel_detail::SWATCH_WIDE;

ProbePropertiesPanel::ProbePropertiesPanel(AppSettingsManager *settings, AnnotatorTab *annotator_tab, QWidget *parent)
    : QWidget(parent)
    , settings_manager(settings)
    , annotator_tab_widget(annotator_tab)
{
    // probe_last_color is also the key set_current_color writes after a colour choice, so the page
    // starts with the colour last picked; the two spellings must stay the same.
    current_color_hex = settings_manager
        ? settings_manager->get_string(QStringLiteral("probe_last_color"), QString::fromLatin1(DEFAULT_PROBE_COLOR))
        : QString::fromLatin1(DEFAULT_PROBE_COLOR);
    _build();
    _connect_fields();
    // Paints the swatch only. With update_style off, the start colour is not written back to the
    // settings or the tab's remembered style; with emit_change off, construction reports no edit.
    set_current_color(current_color_hex, false, false);
    apply_tab_order(this, "annotator_probe_panel");
}

// Creates the sections from top to bottom: number, colour, style, delete. The widgets hang in the
// page's parent chain, so Qt deletes them and the member pointers own nothing. The edit handlers
// are connected later, in _connect_fields, so setting ranges and filling combo boxes here reports
// nothing.
void ProbePropertiesPanel::_build()
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);

    title_label = new QLabel(QStringLiteral("Propriétés du Sondage"), this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    title_label->setWordWrap(true); // a narrow dock breaks the title instead of widening the page
    main_layout->addWidget(title_label);

    // Number.
    QFrame *number_section = probe_pf::section(this);
    auto *number_grid = new QGridLayout(number_section);
    init_form_grid(number_grid);
    number_edit = new QLineEdit(number_section);
    probe_pf::describe(number_edit, "number_edit",
        QStringLiteral(
            "Identifiant du sondage affiché sur le plan. Appuyez sur Échap ou Entrée pour quitter le champ."),
        QStringLiteral("Numéro du sondage"));
    // The no-break space keeps the colon on the same line as the word before it.
    add_form_row(number_grid, QStringLiteral("Numéro\u00a0:"), number_edit);
    main_layout->addWidget(number_section);

    // Colour.
    QFrame *color_section = probe_pf::section(this);
    auto *color_grid = new QGridLayout(color_section);
    init_form_grid(color_grid);
    // Set after init_form_grid, so these spacings stand whatever the helper chose.
    color_grid->setHorizontalSpacing(6);
    color_grid->setVerticalSpacing(4);
    color_grid->addWidget(probe_pf::field_label(QStringLiteral("Couleur"), color_section), 0, 0, 1, 2);
    auto *color_row = new QHBoxLayout();
    color_row->setContentsMargins(0, 0, 0, 0);
    color_row->setSpacing(6);
    // A button used as a plain swatch: no slot is connected to it, and without focus the Tab key
    // passes on to the palette button.
    color_preview = new QPushButton(color_section);
    probe_pf::describe(color_preview, "color_preview", QString(), QStringLiteral("Aperçu de la couleur du sondage"));
    color_preview->setAccessibleDescription(
        QStringLiteral("Affiche la couleur actuellement sélectionnée pour le sondage."));
    color_preview->setFixedSize(SWATCH_WIDE, SWATCH_HEIGHT);
    color_preview->setCheckable(false);
    color_preview->setFocusPolicy(Qt::NoFocus);
    color_button = new QPushButton(QStringLiteral("Palette…"), color_section);
    probe_pf::describe(color_button, "color_button",
        QStringLiteral("Ouvrir une palette complète pour choisir la couleur du sondage."),
        QStringLiteral("Choisir une couleur de sondage"));
    color_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    color_row->addWidget(color_preview);
    color_row->addWidget(color_button);
    color_grid->addLayout(color_row, 1, 0, 1, 2);
    main_layout->addWidget(color_section);

    // Style.
    QFrame *style_section = probe_pf::section(this);
    auto *style_layout = new QVBoxLayout(style_section);
    auto *subtitle = new QLabel(QStringLiteral("Style"), style_section);
    subtitle->setObjectName(QStringLiteral("panelSubtitle"));
    style_layout->addWidget(subtitle);
    auto *style_grid = new QGridLayout();
    probe_pf::init_field_grid(style_grid);

    font_family_combo = probe_pf::font_combo(style_section);
    probe_pf::describe(font_family_combo, "font_family_combo",
        QStringLiteral("Police utilisée pour le numéro et le commentaire."), QStringLiteral("Police du sondage"));

    box_size_spin = new CustomSpinBox(style_section);
    box_size_spin->setRange(10, 150);
    box_size_spin->setSuffix(QStringLiteral(" px"));
    probe_pf::describe_spin(box_size_spin, "box_size_spin", QStringLiteral("Taille de la boîte du sondage en pixels."),
        QStringLiteral("Taille de la boîte du sondage"));

    line_width_spin = new CustomSpinBox(style_section);
    line_width_spin->setRange(1, 20);
    line_width_spin->setSuffix(QStringLiteral(" px"));
    probe_pf::describe_spin(line_width_spin, "line_width_spin", QStringLiteral("Épaisseur des traits en pixels."),
        QStringLiteral("Épaisseur de ligne du sondage"));

    linestyle_combo = new QComboBox(style_section);
    // The item texts are the stored values themselves: get_changes compares and returns
    // currentText(), and update_display looks for the record's text. Rewording or translating an
    // item changes the data written.
    linestyle_combo->addItems(probe_pf::line_styles());
    probe_pf::describe(linestyle_combo, "linestyle_combo", QStringLiteral("Style de ligne utilisé autour du sondage."),
        QStringLiteral("Style de ligne du sondage"));

    arrowhead_combo = new QComboBox(style_section);
    arrowhead_combo->addItems(probe_pf::arrowheads());
    probe_pf::describe(arrowhead_combo, "arrowhead_combo", QStringLiteral("Forme de la flèche reliant le sondage."),
        QStringLiteral("Style de flèche du sondage"));

    arrow_count_spin = new CustomSpinBox(style_section);
    // The lower bound matches update_display, which shows 1 for a probe without end positions.
    arrow_count_spin->setRange(1, 20);
    probe_pf::describe_spin(arrow_count_spin, "arrow_count_spin",
        QStringLiteral("Nombre de flèches pour ce sondage (SV/SD/ZPSO)."), QStringLiteral("Nombre de flèches"));

    // The arrow count must stay the last entry, because its label is picked up below as the last
    // of style_fields.
    const std::pair<QString, QWidget *> fields[] = {
        { QStringLiteral("Police"), font_family_combo },
        { QStringLiteral("Taille"), box_size_spin },
        { QStringLiteral("Épaisseur Ligne"), line_width_spin },
        { QStringLiteral("Style Ligne"), linestyle_combo },
        { QStringLiteral("Style Flèche"), arrowhead_combo },
        { QStringLiteral("Flèches"), arrow_count_spin },
    };
    int row = 0;
    // Each label sits above its field in the single column, so entry n takes rows 2n and 2n + 1:
    // the font uses rows 0 and 1, the arrow count rows 10 and 11.
    for (const auto &[text, field] : fields) {
        QLabel *label = probe_pf::field_label(text, style_section);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setMinimumWidth(80);
        style_grid->addWidget(label, row++, 0);
        style_grid->addWidget(field, row++, 0);
        style_fields.append({ label, field });
    }
    // Kept apart from the other labels because it is shown and hidden together with its spin box.
    arrow_count_label = style_fields.last().first;
    style_layout->addLayout(style_grid);

    auto *checks = new QVBoxLayout();
    checks->setSpacing(4);
    bg_check = new QCheckBox(QStringLiteral("Fond de boîte"), style_section);
    probe_pf::describe(bg_check, "bg_check", QStringLiteral("Activer un fond coloré derrière le numéro."),
        QStringLiteral("Activer un fond coloré pour le sondage"));
    shownum_check = new QCheckBox(QStringLiteral("Afficher le numéro"), style_section);
    probe_pf::describe(shownum_check, "shownum_check", QStringLiteral("Afficher ou masquer le numéro du sondage."),
        QStringLiteral("Afficher le numéro du sondage"));
    checks->addWidget(bg_check);
    checks->addWidget(shownum_check);
    style_layout->addLayout(checks);
    main_layout->addWidget(style_section);

    delete_button = probe_pf::add_delete_section(
        this, main_layout, QStringLiteral("Supprimer cet objet"), QStringLiteral("Supprimer l'objet sélectionné"));

    // Takes the leftover height, so the sections stay packed at the top of a tall dock.
    main_layout->addStretch();
}

// Wires the fields once they all exist. The strings are the keys that leave in
// property_value_changed; those that get_changes also returns must be spelled the same in both
// places.
void ProbePropertiesPanel::_connect_fields()
{
    // Every row reports through the gate rather than emitting directly, so the blocked state is
    // tested in one place.
    const panel_field_table::Report report
        = [this](const QString &field, const QVariant &value) { _emit_property_change(field, value); };
    panel_field_table::connect_rows(this,
        {
            { number_edit, "number" },
            { box_size_spin, "box_size" },
            { line_width_spin, "line_width" },
            { arrow_count_spin, "arrow_count" },
            { linestyle_combo, "line_style" },
            { arrowhead_combo, "arrowhead_style" },
            { bg_check, "has_box_background" },
            { shownum_check, "show_number" },
        },
        report);
    // The font has its own connection because it compares against font_shown_, which the filling
    // methods below keep up to date.
    panel_field_table::connect_font_family(this, font_family_combo, font_shown_, report);
    // Hands over _updates_blocked itself, to be set while a step button of these three boxes is
    // held. A long press therefore sends no stream of edits, and a refresh in the middle cannot
    // reset the number being stepped.
    panel_field_table::mark_held_buttons(this, { box_size_spin, line_width_spin, arrow_count_spin }, _updates_blocked);
    connect(color_button, &QPushButton::clicked, this, &ProbePropertiesPanel::choose_color);
    connect(delete_button, &QPushButton::clicked, this, &ProbePropertiesPanel::delete_requested);
}

ProbePropertiesPanel::~ProbePropertiesPanel()
{
    // The child fields are deleted by ~QWidget, when this class's own members are already gone.
    // They are dealt with here, while a handler could still find the page whole.
    silence_fields(this);
}

// PropertiesManager asks this before calling an operation, so a new override stays unused there
// until its case is added to the list.
bool ProbePropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateDisplayForTool:
    case Operation::GetChanges:
    case Operation::SetCompactMode:
    case Operation::FocusFirstField:
    case Operation::UpdateFontList:
    case Operation::SetCurrentColor:
        return true;
    default:
        return false;
    }
}

void ProbePropertiesPanel::_emit_property_change(const QString &key, const QVariant &value)
{
    // Both conditions drop the edit silently; nothing is queued for later.
    if (_updates_blocked || !page_reports_edits(this))
        return;
    emit property_value_changed(key, value);
}

void ProbePropertiesPanel::_set_font_text(const QString &family)
{
    probe_pf::show_combo_text(font_family_combo, family);
    // Read back from the combo box rather than copied from family, so it equals what the user sees
    // even if the box shows the name differently.
    font_shown_ = font_family_combo->currentText();
}

// Copies one record into the fields. It returns without touching the page while a step button is
// held or when the record is of another kind; the previous values then stay.
void ProbePropertiesPanel::update_display(const Record &record)
{
    if (_updates_blocked)
        return;
    const auto *probe = dynamic_cast<const AnnotationModel *>(&record);
    if (!probe)
        return;
    // These blockers last until the method returns, so setText and setChecked below do not come
    // back as user edits of the record being shown.
    const QSignalBlocker b1(number_edit), b2(font_family_combo), b3(linestyle_combo), b4(arrowhead_combo), b5(bg_check),
        b6(shownum_check);
    // The spin boxes are blocked through their own method, which needs a manual restore. The
    // earlier state is put back at the end instead of plain false, so an outer block survives this
    // call.
    const bool was_box = box_size_spin->blockSignalsInner(true);
    const bool was_width = line_width_spin->blockSignalsInner(true);
    const bool was_count = arrow_count_spin->blockSignalsInner(true);

    number_edit->setText(probe->number);
    box_size_spin->show_value(probe->box_size);
    line_width_spin->show_value(probe->line_width);
    _set_font_text(probe->font_family);
    probe_pf::show_combo_text(linestyle_combo, probe->line_style);
    probe_pf::show_combo_text(arrowhead_combo, probe->arrowhead_style);
    bg_check->setChecked(probe->has_box_background);
    shownum_check->setChecked(probe->show_number);
    set_current_color(probe->color_hex, false, false);
    // The count is the number of end positions: three ends show 3, and an empty list shows 1, the
    // smallest value of the box.
    arrow_count_spin->show_value(probe->end_positions.empty() ? 1 : int(probe->end_positions.size()));
    // Anything that is neither "sv" nor "sd" is treated as a sample: it gets the sample title and
    // no arrow count.
    const bool arrows = probe->probe_type == QLatin1String("sv") || probe->probe_type == QLatin1String("sd");
    show_sample_kind(!arrows);
    arrow_count_spin->setVisible(arrows);
    arrow_count_label->setVisible(arrows);
    // Undoes update_display_for_tool, which disables both while there is no object to number or
    // delete.
    number_edit->setEnabled(true);
    delete_button->setEnabled(true);

    box_size_spin->blockSignalsInner(was_box);
    line_width_spin->blockSignalsInner(was_width);
    arrow_count_spin->blockSignalsInner(was_count);
}

// Besides the title on the page, the flag kept here decides the dock title, through
// PropertiesManager::title_of.
void ProbePropertiesPanel::show_sample_kind(bool sample)
{
    shows_sample_ = sample;
    title_label->setText(
        sample ? QStringLiteral("Propriétés du Prélèvement") : QStringLiteral("Propriétés du Sondage"));
}

// Fills the page from a style instead of a record; the last argument of each read is the value for
// a missing entry, such as box size 20 or line width 3. The sample or probe title is not set here:
// the caller follows up with show_sample_kind.
void ProbePropertiesPanel::update_display_for_tool(const StyleMap *style)
{
    if (_updates_blocked)
        return;
    const QSignalBlocker b1(number_edit), b2(font_family_combo), b3(linestyle_combo), b4(arrowhead_combo), b5(bg_check),
        b6(shownum_check);
    const bool was_box = box_size_spin->blockSignalsInner(true);
    const bool was_width = line_width_spin->blockSignalsInner(true);
    const bool was_count = arrow_count_spin->blockSignalsInner(true);

    box_size_spin->show_value(style_map_int(style, "box_size", 20));
    line_width_spin->show_value(style_map_int(style, "line_width", 3));
    _set_font_text(style_map_text(style, "font_family", QStringLiteral("Arial")));
    probe_pf::show_combo_text(linestyle_combo, style_map_text(style, "line_style", QStringLiteral("Plein")));
    probe_pf::show_combo_text(arrowhead_combo, style_map_text(style, "arrowhead_style", QStringLiteral("Plein")));
    bg_check->setChecked(style_map_bool(style, "has_box_background", true));
    shownum_check->setChecked(style_map_bool(style, "show_number", true));
    // A style without a colour keeps the one on show; if that too is empty, the default colour is
    // used, so the swatch gets a colour to paint.
    QString color = style_map_text(style, "color_hex", current_color_hex);
    if (color.isEmpty())
        color = QString::fromLatin1(DEFAULT_PROBE_COLOR);
    set_current_color(color, false, false);
    // A style describes no particular object, so it has no arrow count, no number and nothing to
    // delete.
    arrow_count_spin->setVisible(false);
    arrow_count_label->setVisible(false);
    number_edit->clear();
    number_edit->setEnabled(false);
    delete_button->setEnabled(false);

    box_size_spin->blockSignalsInner(was_box);
    line_width_spin->blockSignalsInner(was_width);
    arrow_count_spin->blockSignalsInner(was_count);
}

// Has two forms: without a record it returns the whole style on show, and with one only the
// entries that differ from it. A record of another kind gives an empty object.
PropertyChanges ProbePropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    const auto *probe = dynamic_cast<const AnnotationModel *>(record);
    // Tested before probe, because the cast gives null both for a null record and for one of
    // another kind. The number is left out here: it belongs to one object, not to a style.
    if (!record) {
        changes["box_size"] = box_size_spin->value();
        changes["line_width"] = line_width_spin->value();
        changes["font_family"] = font_family_combo->currentText().toStdString();
        changes["line_style"] = linestyle_combo->currentText().toStdString();
        changes["arrowhead_style"] = arrowhead_combo->currentText().toStdString();
        changes["has_box_background"] = bg_check->isChecked();
        changes["show_number"] = shownum_check->isChecked();
        changes["color_hex"] = current_color_hex.toStdString();
        return changes;
    }
    if (!probe)
        return changes;
    // Adds an entry only when the text differs: with "Plein" shown and stored, the key stays
    // absent, and a result with no keys means nothing was edited.
    const auto text_change = [&changes](const char *key, const QString &shown, const QString &stored) {
        if (shown != stored)
            changes[key] = shown.toStdString();
    };
    text_change("number", number_edit->text(), probe->number);
    if (box_size_spin->value() != probe->box_size)
        changes["box_size"] = box_size_spin->value();
    if (line_width_spin->value() != probe->line_width)
        changes["line_width"] = line_width_spin->value();
    text_change("font_family", font_family_combo->currentText(), probe->font_family);
    text_change("line_style", linestyle_combo->currentText(), probe->line_style);
    text_change("arrowhead_style", arrowhead_combo->currentText(), probe->arrowhead_style);
    if (bg_check->isChecked() != probe->has_box_background)
        changes["has_box_background"] = bg_check->isChecked();
    if (shownum_check->isChecked() != probe->show_number)
        changes["show_number"] = shownum_check->isChecked();
    text_change("color_hex", current_color_hex, probe->color_hex);
    return changes;
}

// The common path for showing and choosing a colour. The filling methods pass false twice, so
// selecting a probe does not replace the remembered colour; choose_color passes true twice.
void ProbePropertiesPanel::set_current_color(const QString &color, bool update_style, bool emit_change)
{
    current_color_hex = color;
    apply_swatch_style(color_preview, color);
    if (update_style) {
        // The tab is held by a QPointer, which turns null if the tab is destroyed before this
        // page.
        if (annotator_tab_widget)
            annotator_tab_widget->last_used_probe_style["color_hex"] = color.toStdString();
        if (settings_manager)
            settings_manager->set(QStringLiteral("probe_last_color"), color.toStdString());
    }
    if (emit_change) {
        // Emitted directly, without _emit_property_change, after the colour is stored; a receiver
        // that reads current_color_hex sees the new value.
        emit property_value_changed(QStringLiteral("color_hex"), color);
        emit property_changed();
    }
}

void ProbePropertiesPanel::choose_color()
{
    const std::optional<QColor> chosen = message_box_provider().run_color_dialog(
        QColor(current_color_hex), this, QStringLiteral("Choisir une couleur pour le sondage"));
    // A cancelled dialog gives no colour; the page and the remembered style stay as they were.
    if (!chosen || !chosen->isValid())
        return;
    // HexRgb gives "#rrggbb" and drops any transparency: pure red is stored as "#ff0000".
    set_current_color(chosen->name(QColor::HexRgb), true, true);
}

// Can be called repeatedly with the same value, as the manager does while the dock is being
// resized; the text and size are simply set again.
void ProbePropertiesPanel::set_compact_mode(bool compact)
{
    _compact_mode = compact;
    color_button->setText(compact ? QStringLiteral("Palette") : QStringLiteral("Palette…"));
    color_preview->setFixedSize(compact ? SWATCH_COMPACT : SWATCH_WIDE, SWATCH_HEIGHT);
}

void ProbePropertiesPanel::focus_first_field()
{
    // The number is disabled while a tool's style is shown, and a disabled field takes no focus,
    // so the font is then the first usable one.
    if (number_edit->isEnabled())
        number_edit->setFocus(Qt::TabFocusReason);
    else
        font_family_combo->setFocus(Qt::TabFocusReason);
}

void ProbePropertiesPanel::update_font_list(const QStringList &families)
{
    refill_font_list(font_family_combo, families);
    // Refilling may leave another entry current; without this update the font connection would
    // compare the next choice with an outdated name.
    font_shown_ = font_family_combo->currentText();
}

#include "moc_probe_properties_panel.cpp"
