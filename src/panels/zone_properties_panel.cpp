/*
 * Shows a zone's name, colour, contour opacity and visibility flags, and turns the user's edits
 * into change reports. _build creates the widgets and _connect_fields then wires them. Both
 * display calls go through _show, which enables the controls; the tool display afterwards disables
 * those that need an existing zone. The contour flag lives in show_contour_, because the toggle
 * button carries only a text. get_changes compares the page with a record and returns the fields
 * that differ.
 */
#include "panels/zone_properties_panel.h"

#include "panels/annotation_panel_fields.h"
#include "panels/opacity_slider_gate.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"
#include "panels/zone_delete_key_filter.h"
#include "project/annotation_models.h"

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>

namespace zone_pf = annotation_panel_fields;

namespace zone_panel_detail {

// The values a new zone gets.
constexpr const char NEW_ZONE_COLOR[] = "#4a90e2";
constexpr int NEW_ZONE_OPACITY = 200;

} // namespace zone_panel_detail

// The base gets the key "line_opacity", the same one get_changes uses for the slider, and the
// colour of a new zone as its starting colour.
ZonePropertiesPanel::ZonePropertiesPanel(QWidget *parent)
    : FilledAreaPropertiesPanel({ "line_opacity", QStringLiteral("Choisir la couleur de la zone"),
                                    QStringLiteral("Couleur…"), QStringLiteral("Couleur") },
        QString::fromLatin1(zone_panel_detail::NEW_ZONE_COLOR), parent)
{
    // This comes first: the event filter and the connections below need the widgets that _build
    // creates.
    _build();
    name_edit->installEventFilter(new ZoneDeleteKeyFilter(this));
    _connect_fields();
    apply_tab_order(this, "annotator_zone_panel");
}

ZonePropertiesPanel::~ZonePropertiesPanel()
{
    // The child widgets are deleted only in QWidget's destructor, when name_shown_ is already
    // gone. A signal sent by a field at that point would still run the lambdas of _connect_fields,
    // so the fields are silenced while the members exist.
    silence_fields(this);
}

void ZonePropertiesPanel::_build()
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Propriétés de la Zone"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    title->setWordWrap(true);
    main_layout->addWidget(title);

    QFrame *name_section = zone_pf::section(this);
    auto *name_layout = new QVBoxLayout(name_section);
    name_layout->setContentsMargins(0, 0, 0, 0);
    name_layout->setSpacing(4);
    QLabel *name_label = zone_pf::field_label(QStringLiteral("Nom"), name_section);
    name_edit = new QLineEdit(name_section);
    name_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name_tip = QStringLiteral("Nom affiché pour cette zone.");
    zone_pf::describe(name_edit, "name_edit", name_tip, QStringLiteral("Nom de la zone"));
    name_edit->setAccessibleDescription(name_tip);
    name_label->setBuddy(name_edit);
    name_layout->addWidget(name_label);
    name_layout->addWidget(name_edit);
    main_layout->addWidget(name_section);

    QFrame *look_section = zone_pf::section(this);
    auto *look_layout = new QVBoxLayout(look_section);
    look_layout->setSpacing(6);
    auto *look_title = new QLabel(QStringLiteral("Apparence"), look_section);
    look_title->setObjectName(QStringLiteral("panelSubtitle"));
    look_layout->addWidget(look_title);
    QLabel *color_label = zone_pf::field_label(QStringLiteral("Couleur du contour"), look_section);
    const QString color_tip = QStringLiteral("Choisir la couleur du contour de la zone.");
    // This sets color_button, as make_opacity_slider below sets opacity_slider and
    // opacity_value_label; the buddy and layout calls that follow depend on it.
    make_color_button(look_section, color_tip, QStringLiteral("Choisir la couleur de la zone"));
    color_button->setAccessibleDescription(color_tip);
    color_label->setBuddy(color_button);
    look_layout->addWidget(color_label);
    look_layout->addWidget(color_button);

    QLabel *opacity_label = zone_pf::field_label(QStringLiteral("Opacité du contour"), look_section);
    make_opacity_slider(look_section, QStringLiteral("Transparence du contour de la zone (0 = invisible)."),
        QStringLiteral("Opacité du contour de la zone"), QStringLiteral("Valeur d'opacité du contour"));
    opacity_label->setBuddy(opacity_slider);
    auto *opacity_row = new QHBoxLayout();
    opacity_row->setSpacing(6);
    opacity_row->addWidget(opacity_slider, 1);
    opacity_row->addWidget(opacity_value_label);
    look_layout->addWidget(opacity_label);
    look_layout->addLayout(opacity_row);
    main_layout->addWidget(look_section);

    // The starting text agrees with show_contour_, which begins as true; from then on
    // _show_contour_text keeps the two together.
    contour_toggle_button = new QPushButton(QStringLiteral("Masquer le contour"), this);
    zone_pf::describe(contour_toggle_button, "contour_toggle_button",
        QStringLiteral("Afficher ou masquer les tirets du contour de la zone."),
        QStringLiteral("Afficher ou supprimer le contour de la zone"));
    main_layout->addWidget(contour_toggle_button);

    showname_check = new QCheckBox(QStringLiteral("Afficher le nom sur le plan"), this);
    zone_pf::describe(showname_check, "showname_check",
        QStringLiteral("Afficher ou masquer le nom de la zone sur le plan."),
        QStringLiteral("Afficher le nom de la zone sur le plan"));
    main_layout->addWidget(showname_check);

    delete_button = zone_pf::add_delete_section(
        this, main_layout, QStringLiteral("Supprimer cette zone"), QStringLiteral("Supprimer la zone sélectionnée"));
    delete_button->setObjectName(QStringLiteral("delete_button"));
    main_layout->addStretch();

    // Gives the button its colour at once, before any record or tool has been shown.
    color_button->setStyleSheet(colour_button_style(current_color()));
}

void ZonePropertiesPanel::_connect_fields()
{
    // Enter sends the name even unchanged; the focus leaving the field sends it only changed.
    connect(name_edit, &QLineEdit::returnPressed, this, [this] { name_return_ = true; });
    connect(name_edit, &QLineEdit::editingFinished, this, [this] {
        // QLineEdit emits returnPressed before editingFinished, so the flag is already set when
        // Enter ends the edit. Reading it also clears it, so the next loss of focus is judged by
        // the text alone. With "A" shown, Enter sends "A" again; leaving the field afterwards
        // finds "A" equal to name_shown_ and sends nothing.
        const bool returned = std::exchange(name_return_, false);
        if (!returned && name_edit->text() == name_shown_)
            return;
        // Stored before the report: if handling the report takes the focus from the field,
        // editingFinished fires again, finds the text unchanged and sends no second report.
        name_shown_ = name_edit->text();
        report_change(QStringLiteral("name"), name_shown_);
    });
    connect_look();
    connect(contour_toggle_button, &QPushButton::clicked, this, &ZonePropertiesPanel::toggle_contour);
    connect(
        showname_check, &QCheckBox::toggled, this, [this](bool on) { report_change(QStringLiteral("show_name"), on); });
    connect(delete_button, &QPushButton::clicked, this, &ZonePropertiesPanel::delete_requested);
}

bool ZonePropertiesPanel::offers(Operation operation) const
{
    // Keep this list in step with the overrides of this class; an operation not named here, such
    // as UpdateFontList, is declined.
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateDisplayForTool:
    case Operation::GetChanges:
    case Operation::FocusFirstField:
    case Operation::SetCompactMode:
        return true;
    default:
        return false;
    }
}

void ZonePropertiesPanel::_show_contour_text()
{
    // The text names what a click will do, not the present state: a contour that is shown offers
    // "Masquer le contour".
    contour_toggle_button->setText(
        show_contour_ ? QStringLiteral("Masquer le contour") : QStringLiteral("Afficher le contour"));
}

void ZonePropertiesPanel::_show(
    const QString &name, const QString &color, bool show_name, bool show_contour, int opacity)
{
    // Setting the check box would otherwise emit toggled and report show_name as if the user had
    // clicked it. The blockers hold until the method returns, so they cover the enabling below
    // too.
    const QSignalBlocker b1(name_edit), b2(showname_check);
    name_edit->setText(name);
    // The shown name becomes the reference for the next edit; without this, merely leaving the
    // field would send the name of the zone just displayed.
    name_shown_ = name;
    show_look(color, opacity);
    showname_check->setChecked(show_name);
    show_contour_ = show_contour;
    _show_contour_text();
    // Undoes the disabling done by update_display_for_tool when a zone is shown after the tool
    // page. The casts give the braced list the single element type it needs.
    for (QWidget *widget : { static_cast<QWidget *>(name_edit), static_cast<QWidget *>(delete_button),
             static_cast<QWidget *>(contour_toggle_button) })
        widget->setEnabled(true);
}

void ZonePropertiesPanel::update_display(const Record &record)
{
    // A record of another kind leaves the page exactly as it was.
    const auto *zone = dynamic_cast<const ZoneModel *>(&record);
    if (!zone)
        return;
    // A record written without the flag draws its contour.
    const Json contour = record.get_field("show_contour");
    const bool show_contour = contour.is_boolean() ? contour.get<bool>() : true;
    _show(zone->name, zone->color_hex, zone->show_name, show_contour, zone->line_opacity);
}

void ZonePropertiesPanel::update_display_for_tool(const StyleMap *)
{
    using namespace zone_panel_detail;
    // The style argument is unused: a new zone starts from the constants above, with an empty name
    // and both its contour and its name shown. This call also enables the three controls, so the
    // disabling has to come after it.
    _show(QString(), QString::fromLatin1(NEW_ZONE_COLOR), true, true, NEW_ZONE_OPACITY);
    // The zone tool asks the name when the outline is finished; nothing here can be deleted.
    // Disabling the focused name field moves the focus, which must send nothing.
    const QSignalBlocker quiet(name_edit);
    for (QWidget *widget : { static_cast<QWidget *>(name_edit), static_cast<QWidget *>(delete_button),
             static_cast<QWidget *>(contour_toggle_button) })
        widget->setEnabled(false);
}

PropertyChanges ZonePropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // The cast gives null for a null record as well as for another kind, so record is safe to
    // dereference after the check.
    const auto *zone = dynamic_cast<const ZoneModel *>(record);
    if (!zone)
        return changes;
    if (name_edit->text() != zone->name)
        changes["name"] = name_edit->text().toStdString();
    if (showname_check->isChecked() != zone->show_name)
        changes["show_name"] = showname_check->isChecked();
    const Json contour = record->get_field("show_contour");
    // A missing flag counts as true, just as in update_display. A record without it therefore
    // gives no change while the page shows the contour; after one toggle, false differs from true
    // and show_contour is returned as false.
    if (show_contour_ != (contour.is_boolean() ? contour.get<bool>() : true))
        changes["show_contour"] = show_contour_;
    if (opacity_slider->value() != zone->line_opacity)
        changes["line_opacity"] = opacity_slider->value();
    // Colours are compared through same_colour_text rather than as plain strings.
    if (!same_colour_text(current_color(), zone->color_hex))
        changes["color_hex"] = current_color().toStdString();
    return changes;
}

void ZonePropertiesPanel::toggle_contour()
{
    // The page changes its own state first, without waiting for a record to be shown again, so the
    // button text and the reported value agree.
    show_contour_ = !show_contour_;
    _show_contour_text();
    report_change(QStringLiteral("show_contour"), show_contour_);
}

void ZonePropertiesPanel::focus_first_field()
{
    // Under the zone tool the name field is disabled and cannot take the focus, so the colour
    // button stands in as the first field.
    if (name_edit->isEnabled())
        name_edit->setFocus(Qt::TabFocusReason);
    else
        color_button->setFocus(Qt::TabFocusReason);
}

void ZonePropertiesPanel::set_compact_mode(bool compact)
{
    // The check box text is changed only when the base's set_compact_look returns true.
    if (!set_compact_look(compact))
        return;
    // A check box does not wrap its text; in a narrow dock the line is broken by hand.
    showname_check->setText(
        compact ? QStringLiteral("Afficher le nom\nsur le plan") : QStringLiteral("Afficher le nom sur le plan"));
}

#include "moc_zone_properties_panel.cpp"
