/*
 * Shows and edits a highlight's shape, colour and opacity, and keeps a separate style for the next
 * highlight to be drawn. Records and tool displays both pass through _show, which fills the fields
 * with the radios' signals blocked. Choices made by the user reach tool_style_ through
 * note_choice, while the shape radios emit shape_mode_changed and leave that style alone. The tool
 * style is therefore not read back from the widgets: the page may be showing another highlight's
 * look while tool_style_ stays as it was.
 */
#include "panels/highlight_properties_panel.h"

#include "annotator/annotator_tab.h"
#include "editor/tools/tool_manager.h"
#include "panels/annotation_panel_fields.h"
#include "panels/opacity_slider_gate.h"
#include "panels/panel_widgets.h"
#include "panels/pending_input.h"
#include "project/annotation_models.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace highlight_pf = annotation_panel_fields;

// The "alpha" handed to the base class is the same key that note_choice and get_changes use, so a
// rename has to cover all three. _build must run before _connect_fields, which needs the radios it
// creates.
HighlightPropertiesPanel::HighlightPropertiesPanel(AnnotatorTab *tab, QWidget *parent)
    : FilledAreaPropertiesPanel({ "alpha", QStringLiteral("Choisir une couleur de surbrillance"),
                                    QStringLiteral("Couleur..."), QStringLiteral("Couleur") },
        QStringLiteral("#FFDD00"), parent)
    , annotator_tab(tab)
{
    _build();
    _connect_fields();
    apply_tab_order(this, "annotator_highlight_panel");
}

HighlightPropertiesPanel::~HighlightPropertiesPanel()
{
    // Called here because the child widgets outlive this class's own part: Qt deletes them later,
    // in the QWidget destructor, when the members declared here are already gone.
    silence_fields(this);
}

void HighlightPropertiesPanel::_build()
{
    auto *main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Propriétés de la Surbrillance"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    title->setWordWrap(true);
    main_layout->addWidget(title);

    QFrame *shape_section = highlight_pf::section(this);
    auto *shape_layout = new QVBoxLayout(shape_section);
    shape_layout->setSpacing(4);
    auto *shape_title = new QLabel(QStringLiteral("Forme"), shape_section);
    shape_title->setObjectName(QStringLiteral("panelSubtitle"));
    shape_layout->addWidget(shape_title);
    // The three radios share shape_section as parent, and that is what makes them exclusive: Qt
    // unchecks the sibling when another one is checked. Moving one to a different parent would let
    // two be checked together.
    poly_rb = new QRadioButton(QStringLiteral("Polygone"), shape_section);
    highlight_pf::describe(poly_rb, "poly_rb", QStringLiteral("Tracer une surbrillance polygonale libre."),
        QStringLiteral("Surbrillance polygone"));
    rect_rb = new QRadioButton(QStringLiteral("Rectangle"), shape_section);
    highlight_pf::describe(rect_rb, "rect_rb", QStringLiteral("Tracer une surbrillance rectangulaire."),
        QStringLiteral("Surbrillance rectangle"));
    ellipse_rb = new QRadioButton(QStringLiteral("Ellipse"), shape_section);
    highlight_pf::describe(ellipse_rb, "ellipse_rb", QStringLiteral("Tracer une surbrillance elliptique."),
        QStringLiteral("Surbrillance ellipse"));
    // Checked before _connect_fields runs, so the initial choice is not announced as a change of
    // shape mode.
    poly_rb->setChecked(true);
    for (QRadioButton *radio : { poly_rb, rect_rb, ellipse_rb })
        shape_layout->addWidget(radio);
    main_layout->addWidget(shape_section);

    QFrame *look_section = highlight_pf::section(this);
    auto *look_layout = new QVBoxLayout(look_section);
    look_layout->setSpacing(6);
    auto *look_title = new QLabel(QStringLiteral("Apparence"), look_section);
    look_title->setObjectName(QStringLiteral("panelSubtitle"));
    look_layout->addWidget(look_title);
    // Creates color_button, which the next lines use. make_opacity_slider does the same below for
    // opacity_slider and opacity_value_label, so neither call can move under the lines that use
    // its widgets.
    make_color_button(look_section, QStringLiteral("Choisir la couleur de la surbrillance."),
        QStringLiteral("Choisir la couleur de surbrillance"));
    color_button->setAccessibleDescription(QStringLiteral("Ouvre un sélecteur de couleur."));
    look_layout->addWidget(color_button);

    auto *opacity_row = new QHBoxLayout();
    opacity_row->setSpacing(6);
    auto *opacity_label = new QLabel(QStringLiteral("Opacité\u00a0:"), look_section);
    opacity_label->setObjectName(QStringLiteral("panelFieldLabel"));
    make_opacity_slider(look_section, QStringLiteral("Ajuster la transparence de la surbrillance (0 = transparent)."),
        QStringLiteral("Opacité de la surbrillance"), QStringLiteral("Valeur d'opacité"));
    opacity_label->setBuddy(opacity_slider);
    opacity_row->addWidget(opacity_label);
    // The stretch of 1 gives the slider the spare width of the row, while the label and the value
    // keep their own size.
    opacity_row->addWidget(opacity_slider, 1);
    opacity_row->addWidget(opacity_value_label);
    look_layout->addLayout(opacity_row);
    main_layout->addWidget(look_section);
    main_layout->addStretch();
}

void HighlightPropertiesPanel::_connect_fields()
{
    const std::pair<QRadioButton *, const char *> modes[]
        = { { poly_rb, "polygon" }, { rect_rb, "rectangle" }, { ellipse_rb, "ellipse" } };
    for (const auto &[radio, mode] : modes) {
        // The lambda holds its own copy of the name, because it is called long after this loop and
        // its array are gone.
        const QString name = QString::fromLatin1(mode);
        connect(radio, &QRadioButton::toggled, this, [this, name](bool on) {
            // Switching modes toggles two radios. From polygon to rectangle, poly_rb reports false
            // and rect_rb true, and this test lets just "rectangle" through.
            if (on)
                emit shape_mode_changed(name);
        });
    }
    connect_look();
}

bool HighlightPropertiesPanel::offers(Operation operation) const
{
    switch (operation) {
    case Operation::UpdateDisplay:
    case Operation::UpdateForTool:
    case Operation::GetChanges:
    case Operation::FocusFirstField:
    case Operation::SetCompactMode:
        return true;
    default:
        return false;
    }
}

void HighlightPropertiesPanel::note_choice(const QString &key, const QVariant &value)
{
    // Other keys are ignored. The style changes one part at a time, so after a tool display a new
    // opacity of 120 gives "#FF0000" at 120.
    if (key == QLatin1String("alpha"))
        tool_style_.alpha = value.toInt();
    else if (key == QLatin1String("color_hex"))
        tool_style_.color_hex = value.toString();
}

void HighlightPropertiesPanel::_show(const QString &color, int alpha, const QString &shape_mode)
{
    // All three need blocking, because checking one radio also toggles the one that was checked
    // before. Without it, showing a record would emit shape_mode_changed and so change what the
    // tool draws. Exclusivity still works while signals are blocked.
    const QSignalBlocker b2(poly_rb), b3(rect_rb), b4(ellipse_rb);
    show_look(color, alpha);
    if (shape_mode == QLatin1String("rectangle"))
        rect_rb->setChecked(true);
    else if (shape_mode == QLatin1String("ellipse"))
        ellipse_rb->setChecked(true);
    else
        poly_rb->setChecked(true);
}

void HighlightPropertiesPanel::update_display(const Record &record)
{
    const auto *highlight = dynamic_cast<const HighlightModel *>(&record);
    if (!highlight)
        return;
    _show(highlight->color_hex, highlight->alpha, highlight->shape_mode);
    // The order follows HighlightStyle, colour first and then alpha. The values come from the
    // record and not from the fields, so they are taken exactly as stored.
    if (_drawing_highlights())
        tool_style_ = { highlight->color_hex, highlight->alpha };
}

bool HighlightPropertiesPanel::_drawing_highlights() const
{
    // annotator_tab is a QPointer and turns null once the tab is destroyed, so the test covers a
    // tab that was never given and one that has gone. Without a tab or a tool manager the answer
    // is false, and shown highlights leave the tool style alone.
    const ToolManager *tools = annotator_tab ? annotator_tab->tool_manager : nullptr;
    return tools && tools->get_active_tool_id() == std::optional<QString>(QStringLiteral("tool_highlight"));
}

void HighlightPropertiesPanel::update_for_tool(const StyleMap *)
{
    const QString mode = annotator_tab ? annotator_tab->highlight_shape_mode : QStringLiteral("polygon");
    // Earlier choices are dropped here: a colour picked during the last use of the tool does not
    // survive the next tool display. Without a tab the shape falls back to polygon.
    tool_style_ = { QString::fromLatin1(TOOL_COLOR), TOOL_ALPHA };
    _show(tool_style_.color_hex, tool_style_.alpha, mode);
}

PropertyChanges HighlightPropertiesPanel::get_changes(const Record *record)
{
    PropertyChanges changes = PropertyChanges::object();
    const auto *highlight = dynamic_cast<const HighlightModel *>(record);
    if (!highlight)
        return changes;
    // Only fields that differ from the record are reported, so an untouched page gives an empty
    // object. The shape is left out, since the radios concern the next drawing and not this
    // record.
    if (opacity_slider->value() != highlight->alpha)
        changes["alpha"] = opacity_slider->value();
    if (!same_colour_text(current_color(), highlight->color_hex))
        changes["color_hex"] = current_color().toStdString();
    return changes;
}

void HighlightPropertiesPanel::focus_first_field()
{
    // A disabled widget cannot take the focus, so the colour button stands in when the shape
    // radios are disabled.
    if (poly_rb->isEnabled())
        poly_rb->setFocus(Qt::TabFocusReason);
    else
        color_button->setFocus(Qt::TabFocusReason);
}

void HighlightPropertiesPanel::set_compact_mode(bool compact)
{
    set_compact_look(compact);
}

#include "moc_highlight_properties_panel.cpp"
