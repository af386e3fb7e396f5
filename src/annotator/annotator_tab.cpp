/*
 * Builds the tool palette and connects it, the tool manager, the scene and the event handler. A
 * palette click goes to the tool manager, whose tool_activated signal comes back to check the
 * button and emit selection_or_tool_changed. Scene selection changes and edits from panels go to
 * the event handler, which shares the tab's public fields. The remembered styles stay as they are
 * when the next object's style is asked for: a copy gets the missing size. The constructor's order
 * matters: section states before the palette, the palette before icons and default tool, and the
 * tool_activated connection before the first activation.
 */
#include "annotator/annotator_tab.h"

#include "annotator/annotator_tab_event_handler.h"
#include "annotator/collapsible_section.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "editor/editor_context.h"
#include "editor/editor_window.h"
#include "editor/property_panel.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/tool_icons.h"
#include "foundation/unified_history_manager.h"
#include "project/domain_logic.h"
#include "project/record.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

AnnotatorTab::AnnotatorTab(EditorContext *app_context)
    : context(app_context)
    , main_window(app_context ? app_context->editor_window() : nullptr)
{
    if (context) {
        history = context->editor_annotation_history();
        tool_manager = context->editor_tool_manager();
    }
    // Made before any signal is connected, because the slots and forwards call the handler without
    // testing for null.
    event_handler = std::make_unique<AnnotatorTabEventHandler>(this);
    // build_palette reads these states to open or close each section, so they are loaded first.
    load_sections_state();
    build_palette();
    // Connected before activate_default_tool, whose switch relies on this signal to check the
    // button and announce the tool.
    if (tool_manager)
        connect(tool_manager, &ToolManager::tool_activated, this, &AnnotatorTab::on_tool_activated);
    update_tool_icons();
    activate_default_tool();
    if (QGraphicsScene *scene = context ? context->editor_scene() : nullptr) {
        // Kept as a guarded pointer, which turns null when the scene is destroyed, so later slots
        // can test it.
        scene_ = scene;
        connect(scene, &QGraphicsScene::selectionChanged, this, &AnnotatorTab::on_selection_changed_slot);
    }
    // Undo and redo pressed while a drag is held: the drag is dropped first, so the release
    // cannot write the records back over the step.
    if (UnifiedHistoryManager *shared = context ? context->editor_history_manager() : nullptr) {
        // The active tool is looked up when the interrupter runs, not captured here, since it
        // changes with every switch.
        shared->add_gesture_interrupter(this, [this] {
            if (BaseTool *tool = tool_manager ? tool_manager->get_active_tool() : nullptr)
                tool->cancel_held_gesture();
        });
    }
}

// The guarded pointer is null if a dock has already destroyed the palette, so it is not deleted
// twice.
AnnotatorTab::~AnnotatorTab()
{
    // The palette lives in a dock once placed; one never placed goes with the tab.
    if (left_toolbar_content && !left_toolbar_content->parent())
        delete left_toolbar_content.data();
}

void AnnotatorTab::load_sections_state()
{
    sections_state.clear();
    AppSettingsManager *settings = context ? context->editor_settings() : nullptr;
    if (!settings)
        return;
    const Json stored = settings->get(QString::fromLatin1(SECTIONS_STATE_KEY), Json::object());
    if (!stored.is_object())
        return;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // An entry that is not a boolean is skipped; its section then opens expanded, the default
        // build_palette uses.
        if (it.value().is_boolean())
            sections_state.insert(QString::fromStdString(it.key()), it.value().get<bool>());
    }
}

void AnnotatorTab::store_section_state(const QString &section_id, bool expanded)
{
    // The state is kept in memory first, so it holds for this session even without a settings
    // manager.
    sections_state.insert(section_id, expanded);
    AppSettingsManager *settings = context ? context->editor_settings() : nullptr;
    if (!settings)
        return;
    // The whole map is rewritten, so one section's toggle keeps the stored states of the others,
    // including ids that match no section of the palette.
    Json map = Json::object();
    for (auto it = sections_state.cbegin(); it != sections_state.cend(); ++it)
        map[it.key().toStdString()] = it.value();
    settings->set(QString::fromLatin1(SECTIONS_STATE_KEY), map);
}

QToolButton *AnnotatorTab::make_tool_button(const QString &tool_id, QWidget *parent)
{
    // Both calls in build_palette check that the table holds the id before coming here.
    const ToolConfigEntry &row = TOOL_CONFIG_MAP.value(tool_id);
    auto *button = new QToolButton(parent);
    button->setObjectName(tool_id);
    // Qt reads a single ampersand in a button's text as a shortcut marker and hides it; doubling
    // it shows the character.
    button->setText(QString::fromUtf8(row.text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setToolTip(QString::fromUtf8(row.tooltip));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setProperty(TOOL_ID_PROPERTY, tool_id);
    tool_button_group->addButton(button);
    tool_buttons.insert(tool_id, button);
    // The clicked signal is used because setChecked does not emit it: when on_tool_activated
    // checks a button, no second activation follows.
    connect(button, &QToolButton::clicked, this, [this, tool_id] { on_tool_button_clicked(tool_id); });
    return button;
}

void AnnotatorTab::build_palette()
{
    // Created without a parent; whoever places it takes ownership, otherwise the destructor
    // deletes it.
    auto *palette = new QWidget;
    palette->setObjectName(QStringLiteral("annotator_tool_palette"));
    left_toolbar_content = palette;
    tool_button_group = new QButtonGroup(palette);
    // Exclusive, so checking one button unchecks the former one, across all sections.
    tool_button_group->setExclusive(true);

    auto *layout = new QVBoxLayout(palette);
    layout->setContentsMargins(5, 5, 5, 5);

    if (TOOL_CONFIG_MAP.contains("tool_edit"))
        layout->addWidget(make_tool_button(QStringLiteral("tool_edit"), palette));

    for (const ToolSection &row : TOOL_SECTIONS) {
        const QString section_id = QString::fromLatin1(row.id);
        auto *content = new QWidget;
        auto *content_layout = new QVBoxLayout(content);
        content_layout->setContentsMargins(0, 0, 0, 0);
        content_layout->setSpacing(4);
        // Ids absent from the tool table get no button, and an empty section is still shown.
        for (const char *tool_id : row.tool_ids) {
            if (TOOL_CONFIG_MAP.contains(tool_id))
                content_layout->addWidget(make_tool_button(QString::fromLatin1(tool_id), content));
        }
        auto *section = new CollapsibleSection(
            QString::fromUtf8(row.title), content, sections_state.value(section_id, true), palette);
        section->setObjectName(section_id);
        connect(section, &CollapsibleSection::toggled, this,
            [this, section_id](bool expanded) { store_section_state(section_id, expanded); });
        layout->addWidget(section);
    }
    layout->addStretch(1);
}

void AnnotatorTab::update_tool_icons()
{
    for (const ToolConfigEntry &row : TOOL_CONFIG) {
        QToolButton *button = tool_buttons.value(QString::fromLatin1(row.id));
        if (!button)
            continue;
        const QString id = QString::fromLatin1(row.id);
        // This icon is drawn in code and needs neither the main window nor a file, so it is
        // handled before both tests.
        if (id == QLatin1String("tool_plomb")) {
            button->setIcon(QIcon(create_plomb_icon(TOOL_ICON_SIZE)));
            button->setIconSize(QSize(TOOL_ICON_SIZE, TOOL_ICON_SIZE));
            continue;
        }
        if (!main_window)
            continue;
        const QString path = main_window->get_icon_path(QString::fromLatin1(row.icon_name));
        if (!QFileInfo::exists(path))
            continue;
        const QPixmap picture(path);
        // The asbestos icon keeps its own colours while the others are tinted blue. A picture that
        // fails to load cannot be tinted, so its path is given to QIcon directly.
        if (id == QLatin1String("tool_amiante") || picture.isNull())
            button->setIcon(QIcon(path));
        else
            button->setIcon(QIcon(colorize_icon_blue(picture)));
        button->setIconSize(QSize(TOOL_ICON_SIZE, TOOL_ICON_SIZE));
    }
}

std::optional<QString> AnnotatorTab::checked_tool_id() const
{
    if (!tool_button_group)
        return std::nullopt;
    const QAbstractButton *checked = tool_button_group->checkedButton();
    if (!checked)
        return std::nullopt;
    return checked->property(TOOL_ID_PROPERTY).toString();
}

std::optional<QString> AnnotatorTab::default_tool_id() const
{
    if (tool_buttons.contains(QStringLiteral("tool_edit")))
        return QStringLiteral("tool_edit");
    for (const ToolSection &row : TOOL_SECTIONS) {
        for (const char *tool_id : row.tool_ids) {
            if (tool_buttons.contains(QString::fromLatin1(tool_id)))
                return QString::fromLatin1(tool_id);
        }
    }
    // Reached when no section tool has a button; the id returned here may have none either, which
    // activate_default_tool tests for.
    if (!TOOL_CONFIG.empty())
        return QString::fromLatin1(TOOL_CONFIG.front().id);
    return std::nullopt;
}

void AnnotatorTab::on_tool_button_clicked(const QString &tool_id)
{
    // A switch is announced by the manager; a click on the active tool's button switches
    // nothing and refreshes the panel here.
    if (tool_manager && tool_manager->get_active_tool_id() != tool_id)
        tool_manager->activate_tool(tool_id);
    else
        emit selection_or_tool_changed();
}

void AnnotatorTab::activate_default_tool()
{
    if (!tool_manager || !left_toolbar_content)
        return;
    const std::optional<QString> id = default_tool_id();
    QToolButton *button = id ? tool_buttons.value(*id) : nullptr;
    if (!button)
        return;
    // Each path announces the tool once. A real switch is announced through on_tool_activated,
    // hence the return; when the tool is already active no switch takes place, so the button is
    // checked and the signal emitted below.
    if (tool_manager->get_active_tool_id() != *id) {
        tool_manager->activate_tool(*id);
        return;
    }
    button->setChecked(true);
    emit selection_or_tool_changed();
}

void AnnotatorTab::on_tool_activated(const QString &tool_id)
{
    // A tool without a palette button leaves the former button checked, but the change is still
    // announced.
    if (QToolButton *button = tool_buttons.value(tool_id))
        button->setChecked(true);
    emit selection_or_tool_changed();
}

void AnnotatorTab::on_selection_changed_slot()
{
    QGraphicsScene *scene = scene_.data();
    if (!scene)
        return;
    QList<QGraphicsItem *> items;
    try {
        items = scene->selectedItems();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Sélection ignorée: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    on_selection_changed(items);
}

int AnnotatorTab::adaptive_size() const
{
    // Stands for the background when there is no context.
    const GraphicsItemPointer<QGraphicsPixmapItem> none;
    return compute_adaptive_box_size(
        context ? context->background_image_item : none, context ? context->editor_project_manager() : nullptr, 20);
}

ProbeStyle AnnotatorTab::next_probe_style() const
{
    // The size is worked out on each call and never written back, so an unchosen box size follows
    // the background: with an adaptive size of 40, null gives 40 and a chosen 60 stays 60.
    return probe_style_for_next(last_used_probe_style, adaptive_size());
}

TextStyle AnnotatorTab::next_text_style() const
{
    // An unchosen font size becomes 1.3 times the adaptive size, cut to a whole number and never
    // below 12: 20 gives 26, 15 gives 19.
    return lettering_style_for_next(last_used_text_style, adaptive_size());
}

PlombStyle AnnotatorTab::next_plomb_style() const
{
    // Same sizing as for texts, but from the lead letters' own style, so a size chosen for one
    // does not affect the other.
    return lettering_style_for_next(last_used_plomb_style, adaptive_size());
}

ShapeStyle AnnotatorTab::get_last_shape_settings()
{
    // A shown shape panel is read first, so that its values become the style.
    if (event_handler->shows_shape_panel())
        event_handler->on_property_changed();
    return last_used_shape_style;
}

QGraphicsItem *AnnotatorTab::find_item_by_model_id(const QString &record_id) const
{
    return find_annotation_item(scene_.data(), record_id);
}

void AnnotatorTab::update_font_list()
{
    AppSettingsManager *settings = context ? context->editor_settings() : nullptr;
    if (!settings)
        return;
    const QStringList fonts = settings->get_string_list(QStringLiteral("system_fonts"));
    // An empty setting leaves the panels with the fonts they already list.
    if (fonts.isEmpty())
        return;
    const AnnotationPanels panels = event_handler->panels();
    for (QWidget *widget : { panels.text_panel, panels.probe_panel }) {
        PropertyPanel *panel = as_property_panel(widget);
        // The test covers a widget that is no property panel as well as a panel that does not take
        // a font list.
        if (panel && panel->offers(PropertyPanel::Operation::UpdateFontList))
            panel->update_font_list(fonts);
    }
}

void AnnotatorTab::on_highlight_shape_change(const QString &shape_mode)
{
    highlight_shape_mode = shape_mode;
}

void AnnotatorTab::mark_as_unsaved()
{
    if (context)
        context->mark_as_unsaved();
}

ProjectManager *AnnotatorTab::move_owner_project()
{
    return context ? context->editor_project_manager() : nullptr;
}

std::shared_ptr<Record> AnnotatorTab::record_of_item_shown(QGraphicsItem *item)
{
    return record_of_item(item);
}

// This and the following methods add no logic: callers need only the tab, and the handler lives as
// long as it does.
void AnnotatorTab::on_selection_changed(const QList<QGraphicsItem *> &items)
{
    event_handler->on_selection_changed(items);
}

void AnnotatorTab::on_property_changed()
{
    event_handler->on_property_changed();
}

void AnnotatorTab::on_property_value_changed(const QString &key, const QVariant &value)
{
    event_handler->on_property_value_changed(key, value);
}

void AnnotatorTab::on_scale_slider_released(double factor)
{
    event_handler->on_scale_slider_released(factor);
}

void AnnotatorTab::change_selected_color(const std::optional<QString> &predefined_color)
{
    // An absent colour is passed on as it is; the handler decides what to do with it.
    event_handler->change_selected_color(predefined_color);
}

void AnnotatorTab::change_text_extra_color(const QString &name_base)
{
    event_handler->change_text_extra_color(name_base);
}

void AnnotatorTab::group_selection()
{
    event_handler->group_selection();
}

void AnnotatorTab::ungroup_selection()
{
    event_handler->ungroup_selection();
}

void AnnotatorTab::delete_selected_items()
{
    // No items are passed and nothing is returned, so a caller cannot tell from here whether
    // anything was deleted.
    event_handler->delete_selected_items();
}

void AnnotatorTab::select_all_items()
{
    event_handler->select_all_items();
}

void AnnotatorTab::on_replace_logo_image()
{
    event_handler->on_replace_logo_image();
}

#include "moc_annotator_tab.cpp"
