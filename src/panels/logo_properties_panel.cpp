/*
 * Lets the user change a logo's width and angle and ask for another picture. update_display fills
 * the two step boxes from the record's raw fields with their signals blocked, tolerating values
 * that are not numbers. An edit then goes through _emit_change, which sends it out if the page
 * reports edits, and get_changes compares the boxes with a record on request. The picture button
 * only forwards its click as replace_image_requested.
 */
#include "panels/logo_properties_panel.h"

#include "editor/custom_spin_box.h"
#include "panels/annotation_panel_fields.h"
#include "panels/pending_input.h"
#include "project/annotation_models.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace logo_pf = annotation_panel_fields;

namespace logo_panel_detail {

// The whole part of a stored number, truncated toward zero; the fallback for anything else.
int logo_whole_part(const Json &value, int fallback)
{
    // A field can hold something other than a number, and get<double> on a string would throw.
    if (!value.is_number())
        return fallback;
    // Read as double so that whole and fractional numbers take the same path: 120 stays 120 and
    // 120.9 becomes 120.
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return fallback;
    return int(std::trunc(number));
}

// The angle as the field shows it: whole degrees turned back into (−360, 360); the record keeps
// its whole turns.
int logo_shown_angle(const Json &value)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        return 0;
    // fmod keeps the sign of the stored angle, so 725 shows as 5, -400 as -40 and 360 as 0. The
    // conversion to int then drops the fraction, so 45.7 shows as 45.
    return int(std::fmod(value.get<double>(), 360.0));
}

} // namespace logo_panel_detail

LogoPropertiesPanel::LogoPropertiesPanel(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: the connections below use the boxes and the button it creates.
    _build();
    // The step box announces each gesture once: a button click or hold at its release, a key
    // step at once and typed text when editing finishes. An unchanged field announces nothing.
    connect(width_spin, &CustomSpinBox::valueChanged, this,
        [this](int value) { _emit_change(QStringLiteral("width"), double(value)); });
    connect(angle_spin, &CustomSpinBox::valueChanged, this,
        [this](int value) { _emit_change(QStringLiteral("angle"), double(value)); });
    connect(replace_button, &QPushButton::clicked, this, &LogoPropertiesPanel::replace_image_requested);
}

LogoPropertiesPanel::~LogoPropertiesPanel()
{
    // Done while this object is still a complete LogoPropertiesPanel. The boxes themselves are
    // deleted later, by the QWidget destructor.
    silence_fields(this);
}

void LogoPropertiesPanel::_build()
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Propriétés du Logo"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    title->setWordWrap(true);
    main_layout->addWidget(title);

    QFrame *section = logo_pf::section(this);
    auto *grid = new QGridLayout(section);
    logo_pf::init_field_grid(grid);
    struct FieldRow
    {
        // Points at the member to fill, so that the loop can create each box and store it in
        // width_spin or angle_spin.
        CustomSpinBox **spin;
        const char *name;
        const char *label;
        int minimum;
        int maximum;
        const char *suffix;
        const char *tooltip;
    };
    // The texts go through QString::fromUtf8 below because some, such as the degree sign, are not
    // plain ASCII.
    const FieldRow rows[] = {
        { &width_spin, "width_spin", "Largeur", 10, 2000, " px", "Largeur du logo en pixels." },
        { &angle_spin, "angle_spin", "Angle", -360, 360, " °", "Rotation du logo en degrés." },
    };
    int row = 0;
    for (const FieldRow &field : rows) {
        QLabel *label = logo_pf::field_label(QString::fromUtf8(field.label), section);
        auto *spin = new CustomSpinBox(section);
        spin->setRange(field.minimum, field.maximum);
        spin->setSuffix(QString::fromUtf8(field.suffix));
        logo_pf::describe_spin(spin, field.name, QString::fromUtf8(field.tooltip), label->text());
        // Reads back the tooltip, so it has to follow describe_spin, which is given that text.
        spin->setAccessibleDescription(spin->toolTip());
        spin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setBuddy(spin);
        // The two fields as wide as the column, so they line up.
        grid->addWidget(label, row++, 0);
        // Each field takes two grid rows, its label above its box: rows 0 and 1 for the width, 2
        // and 3 for the angle.
        grid->addWidget(spin, row++, 0);
        *field.spin = spin;
    }
    main_layout->addWidget(section);

    replace_button = new QPushButton(QStringLiteral("Remplacer l'image..."), this);
    logo_pf::describe(replace_button, "replace_button",
        QStringLiteral("Sélectionner un nouveau fichier image pour le logo."), QStringLiteral("Remplacer le logo"));
    replace_button->setAccessibleDescription(QStringLiteral("Choisir une nouvelle image depuis le disque."));
    main_layout->addWidget(replace_button);
    main_layout->addStretch();
}

bool LogoPropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::GetChanges:
    case Operation::SetCompactMode:
        return true;
    default:
        return false;
    }
}

void LogoPropertiesPanel::_emit_change(const QString &key, const QVariant &value)
{
    // Both signals depend on this test, so a page that does not report edits sends neither. When
    // it does, the key and value go out first and the general notice second.
    if (!page_reports_edits(this))
        return;
    emit property_value_changed(key, value);
    emit property_changed();
}

void LogoPropertiesPanel::update_display(const Record &record)
{
    using logo_panel_detail::logo_whole_part;
    // The cast only checks the kind of record. The values are read by name with get_field, which
    // hands over the stored JSON whatever its type.
    if (!dynamic_cast<const LogoModel *>(&record))
        return;
    // The earlier blocking state is kept and put back afterwards, so a caller that had already
    // blocked a box finds it still blocked.
    const bool was_width = width_spin->blockSignalsInner(true);
    const bool was_angle = angle_spin->blockSignalsInner(true);
    // A width that is missing a finite number shows as 100, an angle as 0.
    width_spin->show_value(logo_whole_part(record.get_field("width"), DEFAULT_WIDTH));
    angle_spin->setValue(logo_panel_detail::logo_shown_angle(record.get_field("angle")));
    width_spin->blockSignalsInner(was_width);
    angle_spin->blockSignalsInner(was_angle);
}

PropertyChanges LogoPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    if (!record || !dynamic_cast<const LogoModel *>(record))
        return changes;
    const Json width = record->get_field("width");
    const Json angle = record->get_field("angle");
    // If either value is not a number, both are reported from the fields, even when the other one
    // matches.
    if (!width.is_number() || !angle.is_number()) {
        changes["width"] = width_spin->value();
        changes["angle"] = double(angle_spin->value());
        return changes;
    }
    if (width.get<double>() != double(width_spin->value()))
        changes["width"] = width_spin->value();
    // Compares the angle as shown, not as stored. A record at 725 shows 5, so an untouched field
    // reports nothing and the record keeps its two whole turns. Once the field is set to 10, the
    // change is 10.
    if (logo_panel_detail::logo_shown_angle(angle) != angle_spin->value())
        changes["angle"] = double(angle_spin->value());
    return changes;
}

void LogoPropertiesPanel::set_compact_mode(bool compact)
{
    compact_ = compact;
    // Only the visible text is shortened; the tooltip and the accessible texts set in _build stay
    // the same.
    replace_button->setText(compact ? QStringLiteral("Remplacer…") : QStringLiteral("Remplacer l'image..."));
}

#include "moc_logo_properties_panel.cpp"
