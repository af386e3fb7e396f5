#pragma once

#include "panels/panel_window_access.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSizePolicy>
#include <QString>
#include <QWidget>

#include <optional>
#include <typeindex>
#include <unordered_map>

class AnnotatorTab;
class AppSettingsManager;
class BulkPropertiesPanel;
class DoorPropertiesPanel;
class FurniturePropertiesPanel;
class HighlightPropertiesPanel;
class LogoPropertiesPanel;
class MultiSelectPanel;
class PlanTextPropertiesPanel;
class PlanToolManager;
class ProbePropertiesPanel;
class QAbstractSpinBox;
class QDockWidget;
class QGraphicsItem;
class QLabel;
class QParallelAnimationGroup;
class QScrollArea;
class QStackedWidget;
class RoomPropertiesPanel;
class ShapePropertiesPanel;
class StairsPropertiesPanel;
class TextPropertiesPanel;
class WallPropertiesPanel;
class ZPSOPropertiesPanel;
class ZonePropertiesPanel;

// The content of the properties dock. Builds every property panel once as a page of one
// stack and, for the shown tab's selection and active tool, chooses a page, fills it, names it
// in a context line and the dock title, and switches to it with a short fade and slide. It
// holds no project data: panel edits leave as the panels' own signals, which the shell wires
// to the tabs; the tabs' handlers read the current page back from property_stack.
class PropertiesManager : public QWidget, public MainWindowHolder
{
    Q_OBJECT

public:
    // The kinds of page, in stack order. A kind whose panel is not built has no page and a null
    // attribute; whatever would show it shows the placeholder.
    enum class PageKind {
        Placeholder,
        Multi,
        Bulk,
        Probe,
        Text,
        Logo,
        Highlight,
        Zone,
        Shape,
        ZPSO,
        Wall,
        Door,
        Furniture,
        PlanText,
        Stairs,
        Room,
    };

    static constexpr int COMPACT_WIDTH = 230; // compact below
    static constexpr int FADE_MS = 200;
    static constexpr int SLIDE_MS = 250;
    static constexpr int SLIDE_OFFSET = 20;
    static constexpr int TUNED_SPIN_WIDTH = 100;
    static constexpr int TUNED_FIELD_WIDTH = 80;
    // In compact mode: narrower fields and no side margins, so nothing is cut off at 190 px.
    static constexpr int COMPACT_SPIN_WIDTH = 64;
    static constexpr int COMPACT_FIELD_WIDTH = 64;
    static constexpr int INNER_SIDE_MARGIN = 0; // pages and sections, left and right
    // The field of a step spin box ("−" and "+" beside it), normal and compact.
    static constexpr int STEP_FIELD_WIDTH = 86;
    static constexpr int COMPACT_STEP_FIELD_WIDTH = 58;

    // What the panels are built with. Any pointer may be null (a test's bare manager); the dock,
    // when given, is retitled on page switches and its widthChanged(int) drives compact mode.
    struct Parts
    {
        AppSettingsManager *settings = nullptr;
        AnnotatorTab *annotator_tab = nullptr;
        PlanToolManager *plan_tool_manager = nullptr;
        PanelWindowAccess *main_window = nullptr;
        QDockWidget *properties_dock = nullptr;
    };

    explicit PropertiesManager(const Parts &parts, QWidget *parent = nullptr);
    ~PropertiesManager() override;

    // The one entry point: the shown tab's selection (possibly empty) and its active tool id.
    void update_for_context(const QList<QGraphicsItem *> &selection, const std::optional<QString> &tool_id);

    PanelWindowAccess *panel_main_window() const override { return main_window; }

    // Appends a page for a kind (the constructor's pages, in stack order); after construction
    // the choice tables are rebuilt with it.
    void add_page(PageKind kind, QWidget *page);
    // The page of a kind, or null when its panel is not built.
    QWidget *page_of(PageKind kind) const;
    // The dock title of a page ("Propriétés" for one without an entry).
    QString title_of(QWidget *page) const;

    AppSettingsManager *settings_manager = nullptr;
    QPointer<AnnotatorTab> annotator_tab; // dies before the manager when the window closes
    PlanToolManager *plan_tool_manager = nullptr;
    PanelWindowAccess *main_window = nullptr;
    QPointer<QDockWidget> properties_dock;

    QLabel *context_label = nullptr;
    QScrollArea *scroll_area = nullptr;
    QStackedWidget *property_stack = nullptr;
    QWidget *default_panel = nullptr;
    QLabel *default_label = nullptr;

    MultiSelectPanel *multi_panel = nullptr;
    BulkPropertiesPanel *bulk_edit_panel = nullptr;
    ProbePropertiesPanel *probe_panel = nullptr;
    TextPropertiesPanel *text_panel = nullptr;
    LogoPropertiesPanel *logo_panel = nullptr;
    HighlightPropertiesPanel *highlight_panel = nullptr;
    ZonePropertiesPanel *zone_panel = nullptr;
    ShapePropertiesPanel *shape_panel = nullptr;
    ZPSOPropertiesPanel *zpso_panel = nullptr;
    WallPropertiesPanel *wall_panel = nullptr;
    DoorPropertiesPanel *door_panel = nullptr;
    FurniturePropertiesPanel *furniture_panel = nullptr;
    PlanTextPropertiesPanel *plantext_panel = nullptr;
    StairsPropertiesPanel *stairs_panel = nullptr;
    RoomPropertiesPanel *room_panel = nullptr;

    QWidget *current_panel = nullptr;
    // The dock's title as the manager last gave it.
    QString shown_title_;
    QPointer<QParallelAnimationGroup> anim_group;

    // The choice tables, built once after the pages; pages not built are absent.
    QMap<QWidget *, QString> panel_title_map;
    std::unordered_map<std::type_index, QWidget *> item_panel_map;
    QMap<QString, QWidget *> tool_panel_map;
    QMap<QString, QString> tool_hint_map; // the key "" is the default entry

    // One layout pass over every widget below the manager.
    void apply_layout_tuning();

protected:
    bool event(QEvent *event) override;

public slots:
    // Compact mode below COMPACT_WIDTH for the responsive panels, one failure stopping no other.
    void on_dock_width_changed(int width);

private:
    void _build_layout();
    void _build_pages();
    void _build_tables();
    void _connect_text_panel();
    void _connect_dock();
    void _update_context_line(const QList<QGraphicsItem *> &selection, const std::optional<QString> &tool_id);
    void _show_tool_defaults(QWidget *page, const std::optional<QString> &tool_id);
    void _switch_to(QWidget *page);
    void _animate_switch(QWidget *page);
    void _apply_tuned_widths();
    void _size_stack_to(QWidget *page);
    bool _focus_is_inside() const;

    std::unordered_map<int, QWidget *> pages_by_kind_;
    bool tables_built_ = false;
    bool compact_ = false;
    // The spin boxes the tuning pass widened, narrower again in compact mode.
    QList<QPointer<QAbstractSpinBox>> tuned_spins_;
    QList<QPointer<QWidget>> tuned_fields_;
    QList<QPointer<QWidget>> tuned_boxes_; // owners of the vertical box layouts
    bool tuned_widths_applied_ = false;
    QHash<QWidget *, QSizePolicy> page_policies_;
};
