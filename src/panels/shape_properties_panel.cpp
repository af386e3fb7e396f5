/*
 * Fills a page of shape fields from a ShapeModel or a style map and reports what the user edits.
 * The constructor makes the widgets, connects them, then paints a first colour. After that an edit
 * runs from a field's signal to _emit_property_change, which notes its key in edited_fields_ and
 * emits two signals. Both update methods mute the fields, clear edited_fields_ and load new
 * values, so that get_changes can tell an edit from a value merely shown. The panel keeps no
 * pointer to the record on display: get_changes has to be given the one to compare with.
 */
#include "panels/shape_properties_panel.h"

#include "editor/custom_spin_box.h"
#include "panels/annotation_panel_fields.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"
#include "panels/style_map_values.h"
#include "project/annotation_models.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace shape_panel_detail {

// The dynamic property under which a radio button carries its stored value. _build writes it; the
// toggle handler, button_of and get_changes read it back.
constexpr char SHAPE_TYPE_PROPERTY[] = "shape_type";

// The button painted in the colour, its text kept legible on it.
QString color_button_sheet(const QString &color)
{
    // arg() runs on the literal alone, before the two strings are joined, so a percent sign in the
    // swatch's sheet cannot be taken for a placeholder.
    return swatch_style_sheet(color) + QStringLiteral(" color: %1; padding: 4px 8px;").arg(text_colour_on(color));
}

// The angle as the field shows it: whole degrees toward zero, turned back into (−360, 360). Whole
// turns pile up on a record (four quarter turns of the photo add 360); the record keeps them.
int shown_angle(double angle)
{
    // fmod keeps the sign of the angle: 450 gives 90, −450 gives −90, 720 gives 0 and 359.9 gives
    // 359. Infinity and NaN are caught first, because fmod would return NaN for them and
    // converting that to int is undefined.
    return std::isfinite(angle) ? int(std::fmod(angle, 360.0)) : 0;
}

// The new spin box belongs to `parent`. It is not yet in a layout nor connected: _build places it
// and _connect_fields listens to it.
CustomSpinBox *control_spin(QWidget *parent, int minimum, int maximum, const QString &suffix, const char *name,
    const QString &tooltip, const QString &accessible)
{
    auto *spin = new CustomSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    annotation_panel_fields::describe_spin(spin, name, tooltip, accessible);
    return spin;
}

} // namespace shape_panel_detail

namespace shape_pf = annotation_panel_fields;

// One table drives both the buttons and their stored values. Rows of one group must stay together,
// because _build opens a subtitle wherever the group changes from one row to the next. The third
// column is matched exactly, accents included ("étoile" but "eclair"), so changing one cuts the
// button off from records that hold the old spelling.
const QList<ShapePropertiesPanel::ShapeChoice> &ShapePropertiesPanel::shape_choices()
{
    static const QList<ShapeChoice> choices {
        { "Géométrie", "Trait", "trait" },
        { "Géométrie", "Cercle", "cercle" },
        { "Géométrie", "Carré", "carré" },
        { "Géométrie", "Rectangle", "rectangle" },
        { "Géométrie", "Ellipse", "ellipse" },
        { "Géométrie", "Triangle", "triangle" },
        { "Géométrie", "Losange", "losange" },
        { "Géométrie", "Hexagone", "hexagone" },
        { "Géométrie", "Octogone", "octogone" },
        { "Géométrie", "Étoile", "étoile" },
        { "Marqueurs", "Croix (X)", "croix" },
        { "Marqueurs", "Chevron", "chevron" },
        { "Marqueurs", "Flèche", "flèche" },
        { "Symboles", "Danger Électrique", "eclair" },
        { "Symboles", "Danger Général", "danger" },
        { "Symboles", "Point d'Eau", "goutte" },
        { "Symboles", "Ventilation", "ventilation" },
    };
    return choices;
}

ShapePropertiesPanel::ShapePropertiesPanel(QWidget *parent)
    : QWidget(parent)
{
    // Made before _build, which adds the radio buttons to it. Nothing is ticked at first, so
    // checkedButton() can be null until an update method or the user ticks a shape.
    type_group = new QButtonGroup(this);
    type_group->setExclusive(true);
    _build();
    _connect_fields();
    // The same black that update_for_tool falls back on. It needs color_button, hence its place
    // after _build.
    _paint_color(QStringLiteral("#000000"));
    apply_tab_order(this, "annotator_shape_panel");
}

ShapePropertiesPanel::~ShapePropertiesPanel()
{
    // The child widgets are deleted later, by the QWidget base, when edited_fields_ is already
    // gone. A handler running at that point would insert into a destroyed set.
    silence_fields(this);
}

// Only creates and places the widgets, from top to bottom: title, shape types, controls. No signal
// is connected yet, so setting ranges and texts here reports nothing.
void ShapePropertiesPanel::_build()
{
    using namespace shape_panel_detail;
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);

    title_label = new QLabel(QStringLiteral("Propriétés de la Forme"), this);
    title_label->setObjectName(QStringLiteral("panelTitle"));
    title_label->setWordWrap(true);
    main_layout->addWidget(title_label);

    // Shape types, by group.
    QFrame *type_section = shape_pf::section(this);
    auto *type_layout = new QVBoxLayout(type_section);
    type_layout->setSpacing(4);
    QString group;
    for (const ShapeChoice &choice : shape_choices()) {
        const QString group_text = QString::fromUtf8(choice.group);
        // The first row differs from the still empty group and so gets a subtitle too. With the
        // present table, subtitles come before "Trait", "Croix (X)" and "Danger Électrique".
        if (group_text != group) {
            group = group_text;
            auto *subtitle = new QLabel(group, type_section);
            subtitle->setObjectName(QStringLiteral("panelSubtitle"));
            type_layout->addWidget(subtitle);
        }
        const QString text = QString::fromUtf8(choice.label);
        auto *button = new QRadioButton(text, type_section);
        // The stored value travels with the button, so a label can be reworded without touching
        // what records hold.
        button->setProperty(SHAPE_TYPE_PROPERTY, QString::fromUtf8(choice.value));
        button->setToolTip(QStringLiteral("Sélectionner la forme « %1 ».").arg(text));
        button->setAccessibleName(QStringLiteral("Forme %1").arg(text));
        // The group makes the choice exclusive and sends the one signal the panel listens to. The
        // list beside it keeps the table's order, for button_of and focus_first_field.
        type_group->addButton(button);
        type_buttons << button;
        type_layout->addWidget(button);
    }
    main_layout->addWidget(type_section);

    // Controls.
    QFrame *control_section = shape_pf::section(this);
    // Narrower side padding than the theme's: beside its step buttons "1000 px" shows whole
    // in a 190 px dock whose page scrolls.
    control_section->setStyleSheet(QStringLiteral("QFrame#panelSection { padding-left: 5px; padding-right: 5px; }"));
    auto *grid = new QGridLayout(control_section);
    shape_pf::init_field_grid(grid);
    size_spin = control_spin(control_section, 10, 1000, QStringLiteral(" px"), "size_spin",
        QStringLiteral("Taille de la forme en pixels."), QStringLiteral("Taille de la forme"));
    linewidth_spin = control_spin(control_section, 1, 50, QStringLiteral(" px"), "linewidth_spin",
        QStringLiteral("Épaisseur du contour en pixels."), QStringLiteral("Épaisseur du contour"));
    angle_spin = control_spin(control_section, -360, 360, QStringLiteral(" °"), "angle_spin",
        QStringLiteral("Rotation de la forme en degrés."), QStringLiteral("Rotation de la forme"));
    const std::pair<QString, QWidget *> fields[] = {
        { QStringLiteral("Taille"), size_spin },
        { QStringLiteral("Épaisseur"), linewidth_spin },
        { QStringLiteral("Angle"), angle_spin },
    };
    // Each field takes two grid rows, its label and then itself: "Taille" rows 0 and 1,
    // "Épaisseur" 2 and 3, "Angle" 4 and 5. The colour heading, colour button and fill box follow
    // on rows 6, 7 and 8, so a field added to the array moves them down by itself.
    int row = 0;
    for (const auto &[text, field] : fields) {
        QLabel *label = shape_pf::field_label(text, control_section);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setMinimumWidth(80);
        // Across both columns: the tuning pass stretches each, and a field in one would get half.
        grid->addWidget(label, row++, 0, 1, 2, Qt::AlignLeft);
        grid->addWidget(field, row++, 0, 1, 2);
        control_fields.append({ label, field });
    }
    grid->addWidget(shape_pf::field_label(QStringLiteral("COULEUR"), control_section), row++, 0, 1, 2);
    auto *color_row = new QHBoxLayout();
    color_row->setContentsMargins(0, 0, 0, 0);
    color_row->setSpacing(6);
    color_button = new QPushButton(QStringLiteral("Couleur…"), control_section);
    shape_pf::describe(color_button, "color_button", QStringLiteral("Choisir la couleur de la forme."),
        QStringLiteral("Choisir la couleur de la forme"));
    color_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    color_row->addWidget(color_button);
    grid->addLayout(color_row, row++, 0, 1, 2);
    filled_check = new QCheckBox(QStringLiteral("Remplir"), control_section);
    shape_pf::describe(filled_check, "filled_check", QStringLiteral("Remplir l'intérieur de la forme avec la couleur."),
        QStringLiteral("Remplir la forme"));
    grid->addWidget(filled_check, row++, 0, 1, 2);
    main_layout->addWidget(control_section);

    // Takes the spare height, so that the sections stay together at the top.
    main_layout->addStretch();
}

// The keys sent here must be spelled as in get_changes, which looks them up in edited_fields_. A
// key that differs would still be emitted, but get_changes would leave that edit out for a record.
void ShapePropertiesPanel::_connect_fields()
{
    // Only the button that becomes ticked reports.
    connect(type_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *button, bool checked) {
        if (checked)
            _emit_property_change(QStringLiteral("shape_type"), button->property(shape_panel_detail::SHAPE_TYPE_PROPERTY));
    });
    connect(size_spin, &CustomSpinBox::valueChanged, this,
        [this](int value) { _emit_property_change(QStringLiteral("size"), value); });
    connect(linewidth_spin, &CustomSpinBox::valueChanged, this,
        [this](int value) { _emit_property_change(QStringLiteral("line_width"), value); });
    // The field holds whole degrees, yet the value leaves as a double, the type get_changes also
    // writes for the angle.
    connect(angle_spin, &CustomSpinBox::valueChanged, this,
        [this](int value) { _emit_property_change(QStringLiteral("angle"), double(value)); });
    connect(filled_check, &QCheckBox::toggled, this,
        [this](bool on) { _emit_property_change(QStringLiteral("is_filled"), on); });
}

// An operation not listed is refused, so a newly supported one must be added here as well as
// implemented.
bool ShapePropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateForTool:
    case Operation::GetChanges:
    case Operation::SetCompactMode:
    case Operation::FocusFirstField:
        return true;
    default:
        return false;
    }
}

void ShapePropertiesPanel::_emit_property_change(const QString &key, const QVariant &value)
{
    // An edit stopped here is not marked either, so get_changes will not return it for a record.
    if (!page_reports_edits(this))
        return;
    // Marked before the signals go out: a slot that calls get_changes while handling them already
    // finds this field among the edited ones.
    edited_fields_.insert(key);
    emit property_value_changed(key, value);
    emit property_changed();
}

QRadioButton *ShapePropertiesPanel::button_of(const QString &shape_type) const
{
    for (QRadioButton *button : type_buttons) {
        if (button->property(shape_panel_detail::SHAPE_TYPE_PROPERTY).toString() == shape_type)
            return button;
    }
    return nullptr;
}

void ShapePropertiesPanel::_tick(const QString &shape_type)
{
    // A type without a button leaves the ticks as they are. In record mode get_changes still holds
    // the type back, because only a button the user ticked marks it as edited.
    if (QRadioButton *button = button_of(shape_type))
        button->setChecked(true);
}

// The colour lives in the button's style sheet alone. No field holds it as a value, which is why
// get_changes has no colour to return.
void ShapePropertiesPanel::_paint_color(const QString &color)
{
    color_button->setStyleSheet(shape_panel_detail::color_button_sheet(color));
}

void ShapePropertiesPanel::update_display(const Record &record)
{
    const auto *shape = dynamic_cast<const ShapeModel *>(&record);
    if (!shape)
        return;
    // Blocking the group covers all the radio buttons, since the panel listens to the group and
    // not to them. Both blockers lift by themselves when the method returns.
    const QSignalBlocker b1(type_group), b2(filled_check);
    // The spin boxes are muted by hand, so their former states must be put back on the way out. A
    // new early return belongs above this line, or they would stay muted.
    const bool was_size = size_spin->blockSignalsInner(true);
    const bool was_width = linewidth_spin->blockSignalsInner(true);
    const bool was_angle = angle_spin->blockSignalsInner(true);
    // The marks belong to what was shown before. Kept, they would let get_changes write the old
    // edits' fields into the new record.
    edited_fields_.clear();
    _tick(shape->shape_type);
    size_spin->show_value(shape->size);
    linewidth_spin->show_value(shape->line_width);
    // Plain setValue is enough here: the turned-back angle lies between −359 and 359, within the
    // field's range.
    angle_spin->setValue(shape_panel_detail::shown_angle(shape->angle));
    _paint_color(shape->color_hex);
    filled_check->setChecked(shape->is_filled);
    // update_for_tool disables these three, so a record shown after the tool needs them enabled
    // again.
    for (CustomSpinBox *spin : { size_spin, linewidth_spin, angle_spin })
        spin->setEnabled(true);
    // Restores the former state instead of simply unblocking, so a caller that had already muted a
    // field keeps it muted.
    size_spin->blockSignalsInner(was_size);
    linewidth_spin->blockSignalsInner(was_width);
    angle_spin->blockSignalsInner(was_angle);
}

void ShapePropertiesPanel::update_for_tool(const StyleMap *style)
{
    using namespace shape_panel_detail;
    const QSignalBlocker b1(type_group), b2(filled_check);
    const bool was_size = size_spin->blockSignalsInner(true);
    const bool was_width = linewidth_spin->blockSignalsInner(true);
    const bool was_angle = angle_spin->blockSignalsInner(true);
    edited_fields_.clear();
    const QString shape_type = style_map_text(style, "shape_type", QString());
    // A style that names no shape keeps the button ticked before.
    if (!shape_type.isEmpty())
        _tick(shape_type);
    // The fallbacks make a complete style by themselves: with a null map the page shows 50 px, a 3
    // px line, black and filled.
    size_spin->show_value(style_map_int(style, "size", 50));
    linewidth_spin->show_value(style_map_int(style, "line_width", 3));
    angle_spin->setValue(0);
    _paint_color(style_map_text(style, "color_hex", QStringLiteral("#000000")));
    filled_check->setChecked(style_map_bool(style, "is_filled", true));
    // The shape tool sizes each new shape from the photo and places it upright: these three
    // cannot reach it.
    for (CustomSpinBox *spin : { size_spin, linewidth_spin, angle_spin })
        spin->setEnabled(false);
    size_spin->blockSignalsInner(was_size);
    linewidth_spin->blockSignalsInner(was_width);
    angle_spin->blockSignalsInner(was_angle);
}

// Works in two ways. Without a record it returns the values shown, whether edited or not; with
// one, a field must be both marked as edited and different from the record. A record of another
// kind gives an empty object.
PropertyChanges ShapePropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    const QAbstractButton *ticked = type_group->checkedButton();
    const QString shown_type
        = ticked ? ticked->property(shape_panel_detail::SHAPE_TYPE_PROPERTY).toString() : QString();
    if (!record) {
        if (ticked)
            changes["shape_type"] = shown_type.toStdString();
        // Size and line width are returned though disabled in tool mode: they are what
        // update_for_tool loaded.
        changes["size"] = size_spin->value();
        changes["line_width"] = linewidth_spin->value();
        changes["is_filled"] = filled_check->isChecked();
        return changes;
    }
    const auto *shape = dynamic_cast<const ShapeModel *>(record);
    if (!shape)
        return changes;
    // Only what the user changed: a field shown differently from the record (an angle of whole
    // turns, a size past the field's range) must never be written back by the panel.
    const auto edited = [this](const char *key) { return edited_fields_.contains(QLatin1String(key)); };
    if (edited("shape_type") && ticked && shown_type != shape->shape_type)
        changes["shape_type"] = shown_type.toStdString();
    // Both tests count: a size moved from 50 to 60 and back to 50 is marked as edited but is no
    // change.
    if (edited("size") && size_spin->value() != shape->size)
        changes["size"] = size_spin->value();
    if (edited("line_width") && linewidth_spin->value() != shape->line_width)
        changes["line_width"] = linewidth_spin->value();
    // Compares with the angle as shown, not as stored. A record at 450 shows 90: moved to 100 and
    // back to 90 it yields nothing and the record keeps 450, while stopping at 100 yields 100.
    if (edited("angle") && angle_spin->value() != shape_panel_detail::shown_angle(shape->angle))
        changes["angle"] = double(angle_spin->value());
    if (edited("is_filled") && filled_check->isChecked() != shape->is_filled)
        changes["is_filled"] = filled_check->isChecked();
    return changes;
}

void ShapePropertiesPanel::set_compact_mode(bool compact)
{
    _compact_mode = compact;
    color_button->setText(compact ? QStringLiteral("Couleur") : QStringLiteral("Couleur…"));
}

void ShapePropertiesPanel::focus_first_field()
{
    // Focuses "Trait", the first row of the table, as if reached with Tab. This does not tick it.
    if (!type_buttons.isEmpty())
        type_buttons.front()->setFocus(Qt::TabFocusReason);
}

#include "moc_shape_properties_panel.cpp"
