/*
 * Shows the style, width and colour of one opening and reports edits of its style and width.
 * Records come in through update_display, which also serves the tool display with the tool's next
 * object. Edits go out in two ways: a signal as a field changes, and get_changes, which compares
 * the fields with a record and returns what differs. The mirror buttons take no part in either;
 * this code only shows, hides and arranges them.
 */
#include "panels/door_properties_panel.h"

#include "editor/spin_gesture.h"
#include "panels/panel_widgets.h"
#include "panels/plan_panel_fields.h"
#include "project/plan_models.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

namespace door_panel_detail {

struct StyleRow
{
    const char *label;
    const char *stored;
};

// The combo lists these rows in this order, and the first one is what update_display falls back
// to. The stored strings are compared with a door's door_style, so they must match it exactly,
// while the labels can be reworded freely as long as they stay UTF-8.
const StyleRow STYLE_ROWS[] = {
    { "Classique", "classic" },
    { "À Galandage", "pocket" },
    { "Garage", "garage" },
};

} // namespace door_panel_detail

DoorPropertiesPanel::DoorPropertiesPanel(QWidget *parent, PlanToolManager *tools)
    : BaseToolPanel(QStringLiteral("Propriétés de l'Ouverture"), parent)
    , tool_manager(tools)
{
    auto [section, grid] = add_form_section();
    style_combo = new QComboBox(section);
    for (const auto &row : door_panel_detail::STYLE_ROWS)
        style_combo->addItem(QString::fromUtf8(row.label), QString::fromLatin1(row.stored));
    plan_panel_fields::describe(
        style_combo, "style_combo", QStringLiteral("Choisir le style de porte."), QStringLiteral("Style de porte"));
    style_label = add_form_row(grid, QStringLiteral("Style\u00a0:"), style_combo);
    style_label->setObjectName(QStringLiteral("style_label"));
    width_spin = plan_panel_fields::size_spin(section, "width_spin", 20.0, 500.0,
        QStringLiteral("Largeur de l'ouverture en centimètres."), QStringLiteral("Largeur de l'ouverture"));
    add_form_row(grid, QStringLiteral("Largeur\u00a0:"), width_spin);
    color_button = plan_panel_fields::color_button(section, QStringLiteral("Couleur..."),
        QStringLiteral("Choisir la couleur de l'ouverture."), QStringLiteral("Choisir la couleur de l'ouverture"));
    add_form_row(grid, QStringLiteral("Couleur\u00a0:"), color_button);

    mirror_row_ = add_actions_row();
    h_mirror_button = new QPushButton(QStringLiteral("Miroir Horizontal (Charnière)"), this);
    plan_panel_fields::describe(h_mirror_button, "h_mirror_button",
        QStringLiteral("Inverser la position de la charnière de la porte."),
        QStringLiteral("Inverser la charnière de la porte"));
    v_mirror_button = new QPushButton(QStringLiteral("Miroir Vertical (Ouverture)"), this);
    plan_panel_fields::describe(v_mirror_button, "v_mirror_button",
        QStringLiteral("Inverser le sens d'ouverture de la porte."), QStringLiteral("Inverser le sens d'ouverture"));
    for (QPushButton *mirror : { h_mirror_button, v_mirror_button }) {
        // Their texts never widen the page: a narrow page stacks them instead (resizeEvent).
        mirror->setMinimumWidth(1);
        // Keeps the unbroken text, because _lay_out_mirrors may put a line break into the visible
        // one and needs the original to measure and to restore.
        mirror->setProperty("full_text", mirror->text());
        mirror_row_->addWidget(mirror);
    }
    add_stretch();

    // Connected after the combo is filled: adding the first item moves the current index from -1
    // to 0, which would otherwise count as an edit.
    connect(style_combo, &QComboBox::currentIndexChanged, this,
        [this] { _emit_property_change(QStringLiteral("door_style"), shown_style()); });
    // The announced number is ignored and the width read through plan_size, so the signal and
    // get_changes give the same value.
    announce_value_changes(width_spin, this,
        [this](double) { _emit_property_change(QStringLiteral("width"), plan_panel_fields::plan_size(width_spin)); });
    // Not on the mirror buttons: Delete there is no edit of a field.
    install_delete_key_filter({ style_combo, width_spin, color_button });
    apply_tab_order(this, "plan_door_panel");
}

bool DoorPropertiesPanel::offers(Operation operation) const
{
    return operation == Operation::UpdateDisplay || operation == Operation::UpdateForTool
        || operation == Operation::GetChanges || operation == Operation::FocusFirstField;
}

QString DoorPropertiesPanel::shown_style() const
{
    return style_combo->currentData().toString();
}

void DoorPropertiesPanel::update_display(const Record &record)
{
    const auto *opening = dynamic_cast<const OpeningModel *>(&record);
    if (!opening)
        return;
    // Null for an opening that is not a door; such a record is treated as a window from here on.
    const auto *door = dynamic_cast<const DoorModel *>(&record);
    set_title(door ? QStringLiteral("Propriétés de la Porte") : QStringLiteral("Propriétés de la Fenêtre"));
    style_label->setVisible(door);
    style_combo->setVisible(door);
    if (door) {
        // Without the blocker, setting the index would run the connected lambda and report a style
        // edit nobody made.
        const QSignalBlocker quiet(style_combo);
        // findData gives -1 for a style missing from STYLE_ROWS, and the first row is then shown,
        // since index -1 would leave the combo blank.
        const int index = style_combo->findData(door->door_style);
        style_combo->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Judged by the record and not by the combo, so picking another style changes the mirrors only
    // when the record is next shown.
    const bool mirrors = door && door->door_style == QLatin1String("classic");
    h_mirror_button->setVisible(mirrors);
    v_mirror_button->setVisible(mirrors);
    plan_panel_fields::show_plan_size(width_spin, opening->width);
    plan_panel_fields::show_color(color_button, opening->color_hex);
}

void DoorPropertiesPanel::update_for_tool(const StyleMap *)
{
    // The shared pointer holds the object for the whole update_display call. Without a next object
    // the page keeps what it showed before.
    if (const std::shared_ptr<PlanRecord> next = plan_panel_fields::next_object_of(tool_manager))
        update_display(*next);
}

PropertyChanges DoorPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    // A null record also fails this cast, so it gives an empty set of changes just as another kind
    // of record does.
    const auto *opening = dynamic_cast<const OpeningModel *>(record);
    if (!opening)
        return changes;
    // The door test matters because the hidden combo still holds a style while a window is shown,
    // and that must not be reported for it.
    if (const auto *door = dynamic_cast<const DoorModel *>(record); door && shown_style() != door->door_style)
        changes["door_style"] = shown_style().toStdString();
    if (plan_panel_fields::shows_other_size(width_spin, opening->width))
        changes["width"] = plan_panel_fields::plan_size(width_spin);
    return changes;
}

void DoorPropertiesPanel::focus_first_field()
{
    // isHidden looks at the combo's own flag. isVisible would also be false while the page is not
    // yet on screen, and a door would then start at its width.
    if (!style_combo->isHidden())
        style_combo->setFocus(Qt::TabFocusReason);
    else
        width_spin->setFocus(Qt::TabFocusReason);
}

void DoorPropertiesPanel::resizeEvent(QResizeEvent *event)
{
    BaseToolPanel::resizeEvent(event);
    _lay_out_mirrors();
}

void DoorPropertiesPanel::_lay_out_mirrors()
{
    // Side by side where both texts fit; one above the other in a narrow dock, and there, when
    // even one line is too long, each text breaks before its bracket, so that neither is cut off.
    const QMargins margins = content_layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const auto one_line = [](QPushButton *button) {
        // The frame and padding the theme draws around the text, as the button's own size hint
        // counts them, around the full text on one line.
        const QFontMetrics metrics = button->fontMetrics();
        // The hint and the measured text both follow the current text, broken or not, so their
        // difference is the padding alone. With a hint of 130 around a widest line of 100, the
        // padding is 30, and a full text of 180 needs 210.
        const int around = button->sizeHint().width() - metrics.size(Qt::TextShowMnemonic, button->text()).width();
        return metrics.size(Qt::TextShowMnemonic, button->property("full_text").toString()).width() + around;
    };
    // With buttons of 200 and 190 and a spacing of 6, 396 is needed: a room of 400 keeps them side
    // by side, one of 390 stacks them. At 195 the first text also breaks, while the second stays
    // on one line.
    const int needed = one_line(h_mirror_button) + mirror_row_->spacing() + one_line(v_mirror_button);
    const auto direction = needed <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (mirror_row_->direction() != direction)
        mirror_row_->setDirection(direction);
    for (QPushButton *mirror : { h_mirror_button, v_mirror_button }) {
        // Starting from the full text each time removes an earlier break once there is room again.
        QString text = mirror->property("full_text").toString();
        if (direction == QBoxLayout::TopToBottom && one_line(mirror) > room)
            text.replace(QStringLiteral(" ("), QStringLiteral("\n("));
        if (mirror->text() != text)
            mirror->setText(text);
    }
}

#include "moc_door_properties_panel.cpp"
