#pragma once

#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab_event_handler.h"
#include "editor/commands/move_items_owner.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class EditorContext;
class EditorWindow;
class ProjectManager;
class QButtonGroup;
class QGraphicsItem;
class QGraphicsScene;
class QToolButton;
class QWidget;
class ToolManager;
class UnifiedHistoryService;

// The controller of the annotation tab: builds the tool palette, activates the chosen tool,
// remembers the styles new objects take, and announces every change of selection or tool with
// selection_or_tool_changed so that the matching properties panel shows. Edits of the
// selection coming from panels and menus pass through it to its event handler. Not a widget;
// the palette is handed out by get_tools_widget. Interface thread only.
class AnnotatorTab : public QObject, public MoveItemsOwner
{
    Q_OBJECT

public:
    static constexpr const char *SECTIONS_STATE_KEY = "ui.annotator_sections_state";
    static constexpr const char *TOOL_ID_PROPERTY = "tool_id";
    static constexpr int TOOL_ICON_SIZE = 32;

    // Makes its event handler, builds the palette, activates the default tool and follows the
    // annotation scene's selection. The context (and its main window, tool manager and scene,
    // which may be null) must outlive the tab.
    explicit AnnotatorTab(EditorContext *context);
    ~AnnotatorTab() override;

    // Fields, in the order they are set.
    EditorContext *context = nullptr;
    EditorWindow *main_window = nullptr;
    // The scene's selected items, in the scene's order; written by the event handler.
    QList<QGraphicsItem *> selection;
    // "polygon", "rectangle" or "ellipse"; the highlight tool reads it.
    QString highlight_shape_mode = QStringLiteral("polygon");
    // Shared by reference with the tools, the add command, the panels and the event handler.
    ProbeStyle last_used_probe_style = initial_probe_style();
    ShapeStyle last_used_shape_style = initial_shape_style();
    PlombStyle last_used_plomb_style = initial_plomb_style();
    TextStyle last_used_text_style = initial_text_style();
    std::optional<QString> next_plomb_letter_override;
    UnifiedHistoryService *history = nullptr;
    ToolManager *tool_manager = nullptr;
    std::unique_ptr<AnnotatorTabEventHandler> event_handler;
    // Section id -> expanded, as stored under SECTIONS_STATE_KEY.
    QMap<QString, bool> sections_state;
    QPointer<QWidget> left_toolbar_content;
    QButtonGroup *tool_button_group = nullptr;
    QMap<QString, QToolButton *> tool_buttons;

    QWidget *get_tools_widget() const { return left_toolbar_content; }
    // The id of the checked tool button, or none.
    std::optional<QString> checked_tool_id() const;
    // "tool_edit" when it has a button, else the first id with a button in section order,
    // else the first tool of the table; none without any.
    std::optional<QString> default_tool_id() const;

    void on_tool_button_clicked(const QString &tool_id);
    // Back to the default tool: checks its button, activates it and announces it. Nothing
    // without a tool manager, before the palette exists or when the default has no button.
    void activate_default_tool();
    // The tool manager's announcement of a switch, whatever started it: checks the tool's
    // palette button and announces the change so that its properties panel shows.
    void on_tool_activated(const QString &tool_id);
    // Hands the scene's selected items to on_selection_changed; a scene being destroyed is ignored.
    void on_selection_changed_slot();
    // Runs on_property_changed first when the shape panel is shown (its values become the
    // style when nothing is selected), then returns a copy of the shape style.
    ShapeStyle get_last_shape_settings();
    // The size the tools give a new object on the background shown: 1.5 % of its shorter side
    // within 15 to 100, 20 without a background.
    int adaptive_size() const;
    // The styles the next sample, SV or SD probe and ZPSO box, the next text and the next lead
    // letter take: the remembered ones, each unchosen size given by the background.
    ProbeStyle next_probe_style() const;
    TextStyle next_text_style() const;
    PlombStyle next_plomb_style() const;
    // The first item of the scene, topmost first, showing a record with this id; null if none.
    QGraphicsItem *find_item_by_model_id(const QString &record_id) const;
    // Hands the setting "system_fonts", when not empty, to the text and probe panels of the
    // properties dock (as the event handler's panel source names them).
    void update_font_list();
    // Sets the buttons' icons; missing icon files leave their buttons as they are.
    void update_tool_icons();
    void on_highlight_shape_change(const QString &shape_mode);
    void mark_as_unsaved() override;

    // The move command's view of the tab: annotation items found by record id in its scene.
    ProjectManager *move_owner_project() override;
    std::shared_ptr<Record> record_of_item_shown(QGraphicsItem *item) override;

    // Forwarded unchanged to the event handler (see AnnotatorTabEventHandler).
    void on_selection_changed(const QList<QGraphicsItem *> &items);
    void on_property_changed();
    void on_property_value_changed(const QString &key, const QVariant &value);
    void on_scale_slider_released(double factor);
    void change_selected_color(const std::optional<QString> &predefined_color = std::nullopt);
    void change_text_extra_color(const QString &name_base);
    void group_selection();
    void ungroup_selection();
    void delete_selected_items();
    void select_all_items();
    void on_replace_logo_image();

signals:
    void selection_or_tool_changed();

private:
    void load_sections_state();
    void store_section_state(const QString &section_id, bool expanded);
    void build_palette();
    QToolButton *make_tool_button(const QString &tool_id, QWidget *parent);
    // The scene followed; it may die before the tab (the window tears down its children).
    QPointer<QGraphicsScene> scene_;
};
