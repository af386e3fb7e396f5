#pragma once

#include "editor/tools/tool_owner.h"
#include "foundation/qt_safety.h"
#include "project/image_source.h"
#include "project/project_state.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class EditorContext;
class EditorWindow;
class InteractiveGraphicsView;
class PlanRecord;
class PlanSceneSync;
class PlanTabClipboard;
class PlanTabEventHandler;
class PlanTabMoveOwner;
class PlanToolManager;
class QButtonGroup;
class QGraphicsItem;
class QGraphicsScene;
class QKeyEvent;
class QVariant;
class UnifiedHistoryManager;
class UnifiedHistoryService;

// Tab 0: the 80 m plan sheet with its grid, the reference image traced over, the tool palette
// and the plan tools. The records stay in the project's plan list; the scene only shows them.
// Everything else reaches the floor plan through this tab. Interface thread only.
class PlanDrawerTab : public QWidget, public ToolOwner
{
    Q_OBJECT

public:
    // The plan sheet, in plan units (50 to the metre).
    static constexpr double SCENE_SIZE = 4000.0;
    static constexpr double GRID_DEPTH = -10.0;
    static constexpr double REFERENCE_DEPTH = -1000.0;
    static constexpr double MINOR_GRID_WIDTH = 0.5;
    static constexpr double MAJOR_GRID_WIDTH = 1.0;

    // `context` outlives the tab; its main window already has its tab bar (the tool manager
    // reads it while the first tool is activated).
    explicit PlanDrawerTab(EditorContext *context, QWidget *parent = nullptr);
    ~PlanDrawerTab() override;

    // The project's own plan list (not a copy), which changes through the project's document only.
    const PlanObjectList &project_items() const;

    // Replaces the reference image by the file or image, centred on the sheet under the grid;
    // nothing (or an empty path) removes it and resets the offset. A source that gives no
    // picture removes the old one and keeps the last offset. The picture stays through every
    // rebuild of the scene until it is replaced.
    void set_reference_background(const ImageSource &source);
    // The same with a picture already made (the annotation background's, shared, not copied);
    // a null one removes the reference and resets the offset.
    void set_reference_picture(const QPixmap &picture);
    // Where a reference picture of that size lies: centred on the sheet.
    QPointF reference_offset_for(const QSizeF &picture_size) const;
    // What the user has drawn and traced over: the plan objects and the reference picture,
    // without the grid that covers the whole sheet. Empty on a blank sheet.
    QRectF drawing_bounds() const;
    // Flags the plan and the project as modified.
    void mark_as_unsaved();
    // The palette, for whoever places it (the tools dock while this tab is shown).
    QWidget *get_tools_widget() const { return left_toolbar_content; }
    // Draws the grid anew in the theme's colour, replacing the previous one (every line item
    // below depth 0); the tools' aids at depth 0 and above stay.
    void draw_grid();
    // A new item showing the very record given (owned by the caller, not yet in a scene), or
    // null for a kind without an item. The commands and the rebuild make every plan item here.
    QGraphicsItem *_create_graphic_item_from_model(const std::shared_ptr<PlanRecord> &model) const;
    // Rebuilds the plan scene from the project's plan list (the event handler's operation):
    // every plan item is made anew and the selection is empty afterwards; the reference picture
    // comes back where it was.
    void sync_project_and_rebuild_scene();
    // Whether the window shows this tab (true for a tab outside a window): plan tools are
    // active only then.
    bool plan_is_shown();

    // Fields, in the order the constructor sets them.
    EditorContext *context;
    EditorWindow *main_window;
    int grid_size;
    QList<QGraphicsItem *> selection;
    // The plan file's path; empty for none.
    QString current_plan_path;
    bool work_is_saved;
    QGraphicsScene *plan_scene;
    // Reads null once a rebuild of the scene destroyed the item.
    GraphicsItemPointer<QGraphicsPixmapItem> reference_bg_item;
    QPointF reference_bg_offset;
    UnifiedHistoryManager *history_manager;
    UnifiedHistoryService *history_service;
    std::unique_ptr<PlanTabEventHandler> event_handler;
    // What keeps the plan scene's items in step with the project's plan records.
    std::unique_ptr<PlanSceneSync> scene_sync;
    // What the move command needs of the tab.
    std::unique_ptr<PlanTabMoveOwner> move_owner;
    // What the clipboard service needs of the tab.
    std::unique_ptr<PlanTabClipboard> clipboard_target;
    std::unique_ptr<PlanToolManager> tool_manager;
    InteractiveGraphicsView *plan_view = nullptr;
    // Made without a parent; the tab deletes it unless someone took it.
    QPointer<QWidget> left_toolbar_content;
    QButtonGroup *tool_button_group = nullptr;

    // What the plan tools use of the tab, their owner.
    QWidget *tool_owner_widget() override { return this; }
    EditorContext *tool_context() override { return context; }
    ToolOwner *tool_main_window() override;
    QGraphicsScene *tool_plan_scene() override { return plan_scene; }
    QGraphicsView *tool_plan_view() override;
    UnifiedHistoryService *tool_history_service() override { return history_service; }
    UnifiedHistoryManager *tool_history_manager() override { return history_manager; }

public slots:
    // A palette button: activates its tool (the manager may keep the current one) and tells
    // the properties panel in any case.
    void on_tool_changed(const QString &tool_id);
    void on_selection_changed();
    // The plan panels' edits and buttons, for the event handler.
    void on_property_value_changed(const QString &key, const QVariant &value);
    void on_horizontal_mirror_door();
    void on_vertical_mirror_door();
    void change_item_color();

signals:
    // The plan selection, the active plan tool or a property of a selected object changed.
    void selection_or_tool_changed();

protected:
    // Delete goes to the event handler; every other key takes the widget's usual route.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build_tool_palette();
    QColor grid_color() const;
    void _remove_reference_item();
    void _lay_reference_item();

    // The reference picture itself, kept for the rebuilds, which destroy its item.
    QPixmap reference_picture_;
};
