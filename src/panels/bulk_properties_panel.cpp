/*
 * Edits several selected annotations at once: each row pairs an apply box with an editor for one
 * record field. update_display_list shows the rows whose field every record has and loads the
 * common values with signals blocked, marking numbers, texts and colours that differ. After that,
 * ticking a box or changing a ticked row's editor emits property_changed, and get_bulk_changes
 * gathers the ticked rows into one object keyed by field name. The mixed flags, the current colour
 * and plan_objects_ link the two steps, and a selection holding plan objects disables every edit.
 * The stacking buttons work apart from this, calling the annotator actions directly.
 */
#include "panels/bulk_properties_panel.h"

#include "annotator/annotator_action_handler.h"
#include "editor/custom_spin_box.h"
#include "editor/editor_context.h"
#include "editor/panel_theme.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/user_errors.h"
#include "panels/annotation_panel_fields.h"
#include "panels/panel_widgets.h"
#include "panels/panel_window_access.h"
#include "project/layer_record.h"
#include "project/project_manager.h"
#include "project/record.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace bulk_panel_detail {

// The values of one field over the records, or none when a record lacks it.
std::optional<std::vector<Json>> bulk_field_values(const RecordList &records, const char *field)
{
    // An empty record list gives an empty vector, not none. The helpers that read front()
    // therefore depend on update_display_list returning early for an empty selection.
    std::vector<Json> values;
    for (const std::shared_ptr<Record> &record : records) {
        // A null record counts as lacking the field, which hides the row rather than failing.
        if (!record || !record->has_field(field))
            return std::nullopt;
        values.push_back(record->get_field(field));
    }
    return values;
}

bool bulk_all_equal(const std::vector<Json> &values)
{
    // Comparing with the first value is enough, since equality with it makes them all equal. An
    // empty vector never reaches front() and counts as equal.
    for (const Json &value : values) {
        if (value != values.front())
            return false;
    }
    return true;
}

QString bulk_json_text(const Json &value)
{
    // A value that is not a string becomes empty text instead of raising an error; bulk_show_text
    // and _show_color both treat empty text as no common value.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Colours written once in upper-case and once in lower-case digits are one colour.
bool bulk_same_colour(const std::vector<Json> &values)
{
    const QString first = bulk_json_text(values.front());
    for (const Json &value : values) {
        const QString text = bulk_json_text(value);
        // Equal spellings pass without being parsed; otherwise both must be valid colours with the
        // same RGB. "red" and "#FF0000" match, and so do "#80ff0000" and "#ff0000", because rgb()
        // leaves out the alpha.
        if (text.compare(first, Qt::CaseInsensitive) != 0) {
            const QColor a(first), b(text);
            if (!a.isValid() || !b.isValid() || a.rgb() != b.rgb())
                return false;
        }
    }
    return true;
}

QCheckBox *bulk_apply_box(QWidget *parent, const char *name, const char *accessible, const char *tooltip)
{
    auto *check = new QCheckBox(parent);
    check->setObjectName(QString::fromLatin1(name));
    // The object name is plain ASCII, but the visible texts hold accents and must be decoded as
    // UTF-8.
    check->setAccessibleName(QString::fromUtf8(accessible));
    check->setToolTip(QString::fromUtf8(tooltip));
    return check;
}

// The rows of a section, one under the other.
QVBoxLayout *bulk_rows(QFrame *frame)
{
    auto *rows = new QVBoxLayout(frame);
    rows->setSpacing(6);
    return rows;
}

// The apply box and the label side by side, the field below them at the full width: a step
// field with its "−" and "+" does not fit beside them in a dock of 230 px or less. A check box
// field stays on the label's line.
QLabel *bulk_add_row(QVBoxLayout *rows, QCheckBox *check, const char *label, QWidget *field)
{
    auto *line = new QHBoxLayout();
    line->setSpacing(8);
    // Sharing the field's parent puts the label in the same section frame, so it is hidden with
    // its section.
    auto *text = new QLabel(QString::fromUtf8(label), field->parentWidget());
    text->setObjectName(QStringLiteral("panelFieldLabel"));
    text->setBuddy(field);
    line->addWidget(check);
    line->addWidget(text, 1);
    rows->addLayout(line);
    if (qobject_cast<QCheckBox *>(field))
        line->addWidget(field);
    else
        rows->addWidget(field);
    return text;
}

// The spin box shows the common value, or the marker at its minimum when the values differ.
// Returns whether it shows the marker.
bool bulk_show_number(CustomSpinBox *spin, const std::vector<Json> &values)
{
    // The marker is cleared first, or a common value equal to the minimum would be shown as the
    // marker instead of as a number.
    spin->setSpecialValueText(QString());
    if (!bulk_all_equal(values) || !values.front().is_number()) {
        spin->setSpecialValueText(QString::fromLatin1(BulkPropertiesPanel::MIXED_STATE_PLACEHOLDER));
        // The special text appears only at the minimum, so the spin box must stand there. Its
        // value is then not a real choice: for widths 2 and 5 it holds 1, and the returned true
        // lets get_bulk_changes leave it out.
        spin->setValue(spin->minimum());
        return true;
    }
    // The conversion drops the fraction, so a stored 2.5 is shown as 2.
    spin->setValue(int(values.front().get<double>()));
    return false;
}

// The combo shows the common text, or the marker with no entry current when the texts differ,
// so that ticking its row applies nothing the records do not already agree on. A common text
// the combo lacks (a font this machine does not have) becomes an entry of its own.
void bulk_show_text(QComboBox *combo, const std::vector<Json> &values)
{
    combo->setPlaceholderText(QString::fromLatin1(BulkPropertiesPanel::MIXED_STATE_PLACEHOLDER));
    const QString text = bulk_json_text(values.front());
    // Empty text, which also stands for a value that is not a string, is treated like differing
    // values: index -1 brings up the placeholder and get_bulk_changes skips the row.
    if (!bulk_all_equal(values) || text.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        // Inserting at the top shifts the other entries, which is harmless to later lookups since
        // they go by text. The entry stays in the combo for later selections.
        combo->insertItem(0, text);
        index = 0;
    }
    combo->setCurrentIndex(index);
}

// The entries of a combo: text and data, in order.
QList<std::pair<QString, QString>> bulk_entries(const QComboBox *combo)
{
    // Gives _fill_layers a snapshot in the same shape as its new entries, so that the two lists
    // compare directly.
    QList<std::pair<QString, QString>> entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append({ combo->itemText(i), combo->itemData(i).toString() });
    return entries;
}

void bulk_show_flag(QCheckBox *check, const std::vector<Json> &values)
{
    // Reads the flag only when all records share one boolean; a value of another type is not
    // converted.
    if (bulk_all_equal(values) && values.front().is_boolean())
        check->setChecked(values.front().get<bool>());
}

} // namespace bulk_panel_detail

namespace bulk_pf = annotation_panel_fields;

BulkPropertiesPanel::BulkPropertiesPanel(EditorContext *app_context, QWidget *parent)
    : QWidget(parent)
    , context(app_context)
{
    // The fields must exist before they are connected, and connecting after the build means that
    // the initial values set there reach no listener. The tab order comes last because it works on
    // the finished panel.
    _build();
    _connect_fields();
    apply_tab_order(this, "annotator_bulk_panel");
}

BulkPropertiesPanel::~BulkPropertiesPanel()
{
    // The child fields still exist here: the QWidget destructor deletes them only after this body
    // and this class's members are gone.
    silence_fields(this);
}

// Creates the sections from top to bottom and records each editable row in rows_. That list drives
// signal blocking and visibility in update_display_list, so a new row must be added to it, and its
// field name must match the key written in get_bulk_changes.
void BulkPropertiesPanel::_build()
{
    using namespace bulk_panel_detail;
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);

    selection_count_label = new QLabel(this);
    selection_count_label->setObjectName(QStringLiteral("panelTitle"));
    selection_count_label->setWordWrap(true);
    main_layout->addWidget(selection_count_label);

    appearance_frame = bulk_pf::section(this);
    QVBoxLayout *appearance = bulk_rows(appearance_frame);
    apply_color_check = bulk_apply_box(appearance_frame, "apply_color_check", "Appliquer la couleur à la sélection",
        "Appliquer la couleur choisie à tous les objets sélectionnés.");
    color_button = new QPushButton(QStringLiteral("Couleur..."), appearance_frame);
    bulk_pf::describe(color_button, "color_button", QStringLiteral("Choisir la couleur à appliquer."),
        QStringLiteral("Couleur à appliquer à la sélection"));
    rows_.push_back({ apply_color_check, bulk_add_row(appearance, apply_color_check, "Couleur\u00a0:", color_button),
        color_button, "color_hex" });

    apply_linewidth_check = bulk_apply_box(appearance_frame, "apply_linewidth_check",
        "Appliquer l'épaisseur de ligne à la sélection", "Appliquer une nouvelle épaisseur de ligne.");
    linewidth_spin = new CustomSpinBox(appearance_frame);
    // The minimum of 1 doubles as the position where the marker for differing widths is shown.
    linewidth_spin->setRange(1, 100);
    bulk_pf::describe_spin(linewidth_spin, "linewidth_spin", QStringLiteral("Épaisseur de ligne à appliquer."),
        QStringLiteral("Épaisseur de ligne pour la sélection"));
    rows_.push_back({ apply_linewidth_check,
        bulk_add_row(appearance, apply_linewidth_check, "Épaisseur Ligne\u00a0:", linewidth_spin), linewidth_spin,
        "line_width" });

    apply_linestyle_check = bulk_apply_box(appearance_frame, "apply_linestyle_check",
        "Appliquer le style de ligne à la sélection", "Appliquer un style de ligne (Plein, Tirets, Pointillés).");
    linestyle_combo = new QComboBox(appearance_frame);
    // The entry texts are also the stored values: get_bulk_changes writes the current text into
    // line_style, so rewording an entry changes what the records receive.
    linestyle_combo->addItems(bulk_pf::line_styles());
    bulk_pf::describe(linestyle_combo, "linestyle_combo", QStringLiteral("Style de ligne à appliquer."),
        QStringLiteral("Style de ligne pour la sélection"));
    rows_.push_back(
        { apply_linestyle_check, bulk_add_row(appearance, apply_linestyle_check, "Style Ligne\u00a0:", linestyle_combo),
            linestyle_combo, "line_style" });

    apply_arrowhead_check = bulk_apply_box(appearance_frame, "apply_arrowhead_check",
        "Appliquer le style de pointe à la sélection", "Appliquer un style de pointe de flèche.");
    arrowhead_combo = new QComboBox(appearance_frame);
    // As with the line styles, the text shown is the text stored in arrowhead_style.
    arrowhead_combo->addItems(bulk_pf::arrowheads());
    bulk_pf::describe(arrowhead_combo, "arrowhead_combo", QStringLiteral("Style de pointe de flèche à appliquer."),
        QStringLiteral("Style de pointe pour la sélection"));
    rows_.push_back({ apply_arrowhead_check,
        bulk_add_row(appearance, apply_arrowhead_check, "Pointe Flèche\u00a0:", arrowhead_combo), arrowhead_combo,
        "arrowhead_style" });
    main_layout->addWidget(appearance_frame);

    text_frame = bulk_pf::section(this);
    QVBoxLayout *text = bulk_rows(text_frame);
    apply_font_check = bulk_apply_box(text_frame, "apply_font_check", "Appliquer la police à la sélection",
        "Appliquer une police à tous les objets sélectionnés.");
    font_combo = new QFontComboBox(text_frame);
    // QFontComboBox is editable by default. The placeholder for differing fonts shows only in a
    // combo that is not editable, and a family can then only be picked from the list.
    font_combo->setEditable(false);
    // A font combo asks for the width of its longest family; the dock is narrower.
    font_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    font_combo->setMinimumContentsLength(8);
    font_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bulk_pf::describe(
        font_combo, "font_combo", QStringLiteral("Police à appliquer."), QStringLiteral("Police pour la sélection"));
    rows_.push_back({ apply_font_check, bulk_add_row(text, apply_font_check, "Police\u00a0:", font_combo), font_combo,
        "font_family" });

    apply_boxsize_check = bulk_apply_box(text_frame, "apply_boxsize_check", "Appliquer la taille de box à la sélection",
        "Appliquer une taille de box à tous les objets sélectionnés.");
    boxsize_spin = new CustomSpinBox(text_frame);
    // Here the marker for differing sizes stands at 10, the lower end of the range.
    boxsize_spin->setRange(10, 200);
    boxsize_spin->setSuffix(QStringLiteral(" px"));
    bulk_pf::describe_spin(boxsize_spin, "boxsize_spin", QStringLiteral("Taille de la box à appliquer."),
        QStringLiteral("Taille de box pour la sélection"));
    rows_.push_back({ apply_boxsize_check, bulk_add_row(text, apply_boxsize_check, "Taille Box\u00a0:", boxsize_spin),
        boxsize_spin, "box_size" });

    apply_bg_check = bulk_apply_box(text_frame, "apply_bg_check", "Appliquer le fond de box à la sélection",
        "Afficher ou masquer le fond de la box.");
    // This box holds the value to apply, while apply_bg_check decides whether it is applied at
    // all. Ticking only the apply box therefore asks for the background to be hidden.
    bg_check = new QCheckBox(text_frame);
    bulk_pf::describe(bg_check, "bg_check", QStringLiteral("Afficher le fond de la box."),
        QStringLiteral("Fond de box pour la sélection"));
    rows_.push_back({ apply_bg_check, bulk_add_row(text, apply_bg_check, "Fond Box\u00a0:", bg_check), bg_check,
        "has_box_background" });

    apply_shownum_check = bulk_apply_box(text_frame, "apply_shownum_check",
        "Appliquer l'affichage du numéro à la sélection", "Afficher ou masquer le numéro.");
    // Two boxes again, the apply box as the switch and this one as the value.
    shownum_check = new QCheckBox(text_frame);
    bulk_pf::describe(shownum_check, "shownum_check", QStringLiteral("Afficher le numéro."),
        QStringLiteral("Afficher numéro pour la sélection"));
    rows_.push_back(
        { apply_shownum_check, bulk_add_row(text, apply_shownum_check, "Afficher Numéro\u00a0:", shownum_check),
            shownum_check, "show_number" });
    main_layout->addWidget(text_frame);

    layer_frame = bulk_pf::section(this);
    QVBoxLayout *layer = bulk_rows(layer_frame);
    apply_layer_check = bulk_apply_box(layer_frame, "apply_layer_check", "Appliquer le calque à la sélection",
        "Déplacer tous les objets sélectionnés vers un calque.");
    // The combo starts empty; _fill_layers fills it from the project when a selection is shown,
    // keeping the layer's name as text and its id as data.
    layer_combo = new QComboBox(layer_frame);
    layer_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bulk_pf::describe(
        layer_combo, "layer_combo", QStringLiteral("Calque à appliquer."), QStringLiteral("Calque pour la sélection"));
    rows_.push_back({ apply_layer_check, bulk_add_row(layer, apply_layer_check, "Calque\u00a0:", layer_combo),
        layer_combo, "layer_id" });
    main_layout->addWidget(layer_frame);

    // This section has no entry in rows_: its buttons act at once, without an apply box, and
    // update_display_list sets its visibility separately.
    order_frame = bulk_pf::section(this);
    auto *order_layout = new QVBoxLayout(order_frame);
    order_layout->setContentsMargins(4, 4, 4, 4);
    order_layout->setSpacing(4);
    auto *subtitle = new QLabel(QStringLiteral("Ordre de superposition"), order_frame);
    subtitle->setObjectName(QStringLiteral("panelSubtitle"));
    order_layout->addWidget(subtitle);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    bring_to_front_button = new QPushButton(QStringLiteral("Premier plan"), order_frame);
    bring_to_front_button->setObjectName(QStringLiteral("bring_to_front_button"));
    bring_to_front_button->setToolTip(QStringLiteral("Mettre les objets sélectionnés au premier plan (Ctrl+])"));
    send_to_back_button = new QPushButton(QStringLiteral("Arrière-plan"), order_frame);
    send_to_back_button->setObjectName(QStringLiteral("send_to_back_button"));
    send_to_back_button->setToolTip(QStringLiteral("Mettre les objets sélectionnés en arrière-plan (Ctrl+[)"));
    // Both buttons side by side in a dock of 230 px: less padding than the theme's.
    for (QPushButton *button : { bring_to_front_button, send_to_back_button })
        button->setStyleSheet(QStringLiteral("QPushButton { padding-left: 6px; padding-right: 6px; }"));
    buttons->addWidget(bring_to_front_button);
    buttons->addWidget(send_to_back_button);
    buttons->addStretch();
    order_layout->addLayout(buttons);
    main_layout->addWidget(order_frame);

    plan_hint_frame = bulk_pf::section(this);
    auto *hint_layout = new QVBoxLayout(plan_hint_frame);
    plan_hint_label = new QLabel(
        QStringLiteral("Les objets du plan se modifient un par un\u00a0: sélectionnez-en un seul."), plan_hint_frame);
    plan_hint_label->setObjectName(QStringLiteral("panelSubtitle"));
    plan_hint_label->setWordWrap(true);
    hint_layout->addWidget(plan_hint_label);
    // Hidden until update_display_list meets a plan object; the hint then takes the place of the
    // sections above.
    plan_hint_frame->hide();
    main_layout->addWidget(plan_hint_frame);

    // The stretch takes the spare height, so the visible sections stay together at the top when
    // others are hidden.
    main_layout->addStretch();
    // Starts without a colour, so the button carries the marker. This needs color_button and must
    // stay after its creation.
    _show_color(std::nullopt);
}

void BulkPropertiesPanel::_connect_fields()
{
    // Unticking reports as well as ticking, so a listener can read the changes again without that
    // row.
    for (QCheckBox *check : { apply_color_check, apply_linewidth_check, apply_linestyle_check, apply_arrowhead_check,
             apply_font_check, apply_boxsize_check, apply_bg_check, apply_shownum_check, apply_layer_check })
        connect(check, &QCheckBox::toggled, this, &BulkPropertiesPanel::property_changed);

    // A field's change applies at once while its box is ticked.
    const auto when_ticked = [this](QCheckBox *check) {
        // The returned slot holds copies of the panel pointer and the box pointer, because it is
        // called long after this function has returned.
        return [this, check] {
            if (check->isChecked())
                emit property_changed();
        };
    };
    connect(linewidth_spin, &CustomSpinBox::valueChanged, this, [this, when_ticked](int) {
        // The user's own value replaces the marker: from now on the row reports it.
        linewidth_mixed_ = false;
        linewidth_spin->setSpecialValueText(QString());
        when_ticked(apply_linewidth_check)();
    });
    connect(boxsize_spin, &CustomSpinBox::valueChanged, this, [this, when_ticked](int) {
        boxsize_mixed_ = false;
        // Without this, stepping back down to 10 would show the marker again in place of the
        // number.
        boxsize_spin->setSpecialValueText(QString());
        when_ticked(apply_boxsize_check)();
    });
    connect(linestyle_combo, &QComboBox::currentIndexChanged, this, when_ticked(apply_linestyle_check));
    connect(arrowhead_combo, &QComboBox::currentIndexChanged, this, when_ticked(apply_arrowhead_check));
    connect(font_combo, &QComboBox::currentIndexChanged, this, when_ticked(apply_font_check));
    connect(bg_check, &QCheckBox::toggled, this, when_ticked(apply_bg_check));
    connect(shownum_check, &QCheckBox::toggled, this, when_ticked(apply_shownum_check));
    connect(layer_combo, &QComboBox::currentIndexChanged, this, when_ticked(apply_layer_check));

    // The colour button needs no ticked box: choose_color ticks the box itself and then reports.
    connect(color_button, &QPushButton::clicked, this, &BulkPropertiesPanel::choose_color);
    connect(bring_to_front_button, &QPushButton::clicked, this, &BulkPropertiesPanel::bring_to_front);
    connect(send_to_back_button, &QPushButton::clicked, this, &BulkPropertiesPanel::send_to_back);
}

// Names the operations this page answers; anything not listed is refused, so a new operation needs
// a case here as well as its method.
bool BulkPropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplayList:
    case Operation::GetBulkChanges:
    case Operation::SetCompactMode:
    case Operation::FocusFirstField:
        return true;
    default:
        return false;
    }
}

void BulkPropertiesPanel::update_display_list(const RecordList &records)
{
    using namespace bulk_panel_detail;
    // The fields' own signals only: a combo's list model and its popup's view must still hear
    // of the rows a refill brings, or the popup opens on an empty strip.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // These blockers release at every return by going out of scope. Without them, loading a
    // selection would look like a user edit and could clear the mixed flags.
    for (const Row &row : rows_) {
        blockers.push_back(std::make_unique<QSignalBlocker>(row.check));
        blockers.push_back(std::make_unique<QSignalBlocker>(row.editor));
    }
    // The spin boxes have inner signals that are blocked separately. The previous states are kept
    // so that finish restores them instead of simply unblocking.
    const bool was_width = linewidth_spin->blockSignalsInner(true);
    const bool was_box = boxsize_spin->blockSignalsInner(true);

    selection_count_label->setText(QStringLiteral("%1 objets sélectionnés").arg(records.size()));
    // Every new selection starts with all rows unticked, so a choice made for the previous objects
    // is not carried over to these.
    for (QCheckBox *check : { apply_color_check, apply_linewidth_check, apply_linestyle_check, apply_arrowhead_check,
             apply_font_check, apply_boxsize_check, apply_bg_check, apply_shownum_check, apply_layer_check })
        check->setChecked(false);

    // The inner blocks do not end by themselves: every return after this point must call finish
    // first, or the spin boxes stay silent.
    const auto finish = [&] {
        linewidth_spin->blockSignalsInner(was_width);
        boxsize_spin->blockSignalsInner(was_box);
    };
    plan_objects_ = false;
    // The code below reads the first value of each field and needs at least one record. Only the
    // count and the ticks change here; the rows keep their visibility.
    if (records.empty()) {
        finish();
        return;
    }

    // Plan objects reach this page too, but its edits go to the annotation tab alone: with
    // them shown nothing here applies, or it would change the hidden annotation selection.
    for (const std::shared_ptr<Record> &record : records)
        plan_objects_ = plan_objects_ || !dynamic_cast<const AnnotationRecord *>(record.get());
    // A row shows when every record has its field, a section when one of its rows shows.
    QSet<QWidget *> sections_shown;
    for (const Row &row : rows_) {
        // One plan object hides every row. Otherwise, with three annotations of which two have
        // arrowhead_style and all have line_width, the arrowhead row hides and the width row
        // shows, which is enough to keep the appearance section.
        const bool shown = !plan_objects_ && bulk_field_values(records, row.field).has_value();
        for (QWidget *widget : { static_cast<QWidget *>(row.check), static_cast<QWidget *>(row.label), row.editor })
            widget->setVisible(shown);
        if (shown)
            sections_shown.insert(row.check->parentWidget());
    }
    for (QFrame *frame : { appearance_frame, text_frame, layer_frame })
        frame->setVisible(sections_shown.contains(frame));
    order_frame->setVisible(!plan_objects_);
    plan_hint_frame->setVisible(plan_objects_);
    // The editors keep their old contents here, which has no effect because get_bulk_changes
    // returns an empty object while plan_objects_ is set.
    if (plan_objects_) {
        finish();
        return;
    }

    // A field that some record lacks leaves its editor and mixed flag untouched. Its row is
    // hidden, and _applies refuses hidden rows, so the old value is not reported.
    const auto colours = bulk_field_values(records, "color_hex");
    if (colours) {
        if (bulk_same_colour(*colours))
            _show_color(bulk_json_text(colours->front()));
        else
            _show_color(std::nullopt);
    }
    if (const auto widths = bulk_field_values(records, "line_width"))
        linewidth_mixed_ = bulk_show_number(linewidth_spin, *widths);
    if (const auto styles = bulk_field_values(records, "line_style"))
        bulk_show_text(linestyle_combo, *styles);
    if (const auto heads = bulk_field_values(records, "arrowhead_style"))
        bulk_show_text(arrowhead_combo, *heads);

    const auto fonts = bulk_field_values(records, "font_family");
    if (fonts)
        bulk_show_text(font_combo, *fonts);
    if (const auto sizes = bulk_field_values(records, "box_size"))
        boxsize_mixed_ = bulk_show_number(boxsize_spin, *sizes);
    if (const auto backgrounds = bulk_field_values(records, "has_box_background"))
        bulk_show_flag(bg_check, *backgrounds);
    if (const auto numbers = bulk_field_values(records, "show_number"))
        bulk_show_flag(shownum_check, *numbers);

    // The layers are listed only when every record has a layer_id, since the row is hidden
    // otherwise.
    if (bulk_field_values(records, "layer_id"))
        _fill_layers(records);
    finish();
}

void BulkPropertiesPanel::_fill_layers(const RecordList &records)
{
    using namespace bulk_panel_detail;
    QList<std::pair<QString, QString>> entries;
    // Without a context or a project the list stays empty here and the default layer below stands
    // in.
    const ProjectManager *project = context ? context->editor_project_manager() : nullptr;
    if (project) {
        for (const LayerRecord &layer : project->layers()) {
            // A layer without an id is offered under the default id, since get_bulk_changes drops
            // a choice whose id is empty. A layer without a name shows its id.
            const QString id = layer.id.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : layer.id;
            entries.append({ layer.name.isEmpty() ? layer.id : layer.name, id });
        }
    }
    if (entries.isEmpty())
        entries.append({ QString::fromUtf8(LayerRecord::DEFAULT_NAME), QString::fromLatin1(LayerRecord::DEFAULT_ID) });
    // Refilled only when the layers changed: a list emptied and filled again under an open
    // popup leaves the popup an empty strip.
    if (bulk_entries(layer_combo) != entries) {
        // The combo's signals are blocked by update_display_list, the caller, so emptying and
        // refilling it reports no edit.
        layer_combo->clear();
        for (const auto &[name, id] : std::as_const(entries))
            layer_combo->addItem(name, id);
    }
    // The first layer is the starting choice; the common layer replaces it when the combo holds
    // its id. An id absent from the list leaves the first one current.
    layer_combo->setCurrentIndex(0);
    const auto ids = bulk_field_values(records, "layer_id");
    if (ids && bulk_all_equal(*ids)) {
        const int index = layer_combo->findData(bulk_json_text(ids->front()));
        if (index >= 0)
            layer_combo->setCurrentIndex(index);
    }
}

bool BulkPropertiesPanel::_applies(const QCheckBox *check) const
{
    // isVisibleTo(window()) asks whether the box would show once the window does. A hidden row is
    // refused, while a window that is not on screen yet does not by itself rule out a ticked row.
    return check->isChecked() && check->isEnabled() && check->isVisibleTo(window());
}

// Returns an object with one entry per ticked row that holds a usable value; an empty object means
// there is nothing to change. For widths 2 and 5, ticking the row adds nothing, but stepping the
// spin box to 3 clears the mixed flag and gives line_width 3.
PropertyChanges BulkPropertiesPanel::get_bulk_changes()
{
    PropertyChanges changes = PropertyChanges::object();
    if (plan_objects_)
        return changes;
    // The colour is rewritten as six lower-case digits whatever its spelling, so "red" is applied
    // as "#ff0000".
    if (_applies(apply_color_check) && current_color_)
        changes["color_hex"] = QColor(*current_color_).name(QColor::HexRgb).toStdString();
    if (_applies(apply_linewidth_check) && !linewidth_mixed_)
        changes["line_width"] = linewidth_spin->value();
    // A combo on the marker (the records differ, no entry chosen since) applies nothing.
    if (_applies(apply_linestyle_check) && linestyle_combo->currentIndex() >= 0)
        changes["line_style"] = linestyle_combo->currentText().toStdString();
    if (_applies(apply_arrowhead_check) && arrowhead_combo->currentIndex() >= 0)
        changes["arrowhead_style"] = arrowhead_combo->currentText().toStdString();
    if (_applies(apply_font_check) && font_combo->currentIndex() >= 0)
        changes["font_family"] = font_combo->currentText().toStdString();
    if (_applies(apply_boxsize_check) && !boxsize_mixed_)
        changes["box_size"] = boxsize_spin->value();
    // The flag rows have no index or mixed flag to test: once ticked, the value box is sent as it
    // stands.
    if (_applies(apply_bg_check))
        changes["has_box_background"] = bg_check->isChecked();
    if (_applies(apply_shownum_check))
        changes["show_number"] = shownum_check->isChecked();
    if (_applies(apply_layer_check)) {
        // The id comes from the entry's data, not its text, because the text is a name. With no
        // current entry the id is empty and the key is left out.
        const QString id = layer_combo->currentData().toString();
        if (!id.isEmpty())
            changes["layer_id"] = id.toStdString();
    }
    return changes;
}

void BulkPropertiesPanel::_show_color(const std::optional<QString> &color)
{
    // Text that is not a valid colour is dropped here, so a stored current_color_ can be turned
    // into a QColor elsewhere without another check.
    current_color_ = color && QColor(*color).isValid() ? color : std::nullopt;
    if (!current_color_) {
        color_button->setText(QString::fromLatin1(MIXED_STATE_PLACEHOLDER));
        // Clearing the style removes the previous swatch, which would otherwise stay behind the
        // marker.
        color_button->setStyleSheet(QString());
        return;
    }
    color_button->setText(QString());
    const QString border = panel_theme_palette().value(QStringLiteral("border"));
    color_button->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid %2;")
            .arg(QColor(*current_color_).name(QColor::HexRgb), QColor(border).name(QColor::HexRgb)));
}

void BulkPropertiesPanel::choose_color()
{
    // With no common colour the dialog opens on black, which is only its starting point and is not
    // applied unless the user confirms it.
    const QColor start = current_color_ ? QColor(*current_color_) : QColor(QStringLiteral("#000000"));
    const std::optional<QColor> chosen
        = message_box_provider().run_color_dialog(start, this, QStringLiteral("Choisir une couleur pour la sélection"));
    // A cancelled dialog changes nothing: the colour shown and the tick stay as they were.
    if (!chosen || !chosen->isValid())
        return;
    // The colour is stored before the box is ticked, because ticking already emits
    // property_changed and a listener may read the changes at that moment.
    _show_color(chosen->name(QColor::HexRgb));
    apply_color_check->setChecked(true);
    // Needed when the box was already ticked, since setChecked then emits nothing. When it was
    // not, property_changed goes out twice with the same colour.
    emit property_changed();
}

void BulkPropertiesPanel::set_compact_mode(bool compact)
{
    // Repeated calls with the same mode leave the texts alone. Only the two stacking buttons have
    // a shorter form; their tooltips keep the full wording.
    if (compact == compact_)
        return;
    compact_ = compact;
    bring_to_front_button->setText(compact ? QStringLiteral("Premier") : QStringLiteral("Premier plan"));
    send_to_back_button->setText(compact ? QStringLiteral("Arrière") : QStringLiteral("Arrière-plan"));
}

void BulkPropertiesPanel::focus_first_field()
{
    // The colour box is the first control of the first row; the tab reason makes the focus arrive
    // as it does from the keyboard.
    apply_color_check->setFocus(Qt::TabFocusReason);
}

void BulkPropertiesPanel::bring_to_front()
{
    _change_z_order(true);
}

void BulkPropertiesPanel::send_to_back()
{
    _change_z_order(false);
}

void BulkPropertiesPanel::_change_z_order(bool to_front)
{
    // The same operation as the menu actions, with their toast.
    AnnotatorActionHandler *actions = context ? context->editor_annotator_actions() : nullptr;
    // The order section is already hidden for plan objects, but this check also covers direct
    // calls, which would otherwise reorder the hidden annotation selection.
    if (plan_objects_ || !actions)
        return;
    // This runs from a button's slot, and Qt does not support exceptions leaving a slot, so a
    // failure is logged and shown here instead.
    try {
        if (to_front)
            actions->bring_to_front();
        else
            actions->send_to_back();
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Erreur lors du changement d'ordre de superposition : %1")
                           .arg(QString::fromUtf8(error.what())));
        PanelWindowAccess *window_access = find_panel_main_window(this);
        // The dialog is attached to the main window when one is found from this panel, else to
        // whichever window holds the panel.
        show_user_friendly_error(window_access ? window_access->panel_window_widget() : window(), error,
            QStringLiteral("le changement d'ordre de superposition"));
    }
}

#include "moc_bulk_properties_panel.cpp"
