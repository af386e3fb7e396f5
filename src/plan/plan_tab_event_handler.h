#pragma once

#include "foundation/json.h"

#include <QList>
#include <QString>

#include <memory>

class Command;
class PlanDrawerTab;
class PlanRecord;
class QGraphicsItem;
class QKeyEvent;

// The logic behind the plan tab's widgets; the tab forwards its like-named slots here. Every
// change runs as one command on the plan history and marks the plan overlay for a new
// rendering. It keeps no state of its own between calls. Interface thread only.
class PlanTabEventHandler
{
public:
    // Deleting more selected objects than this asks first.
    static constexpr int DELETE_CONFIRMATION_THRESHOLD = 10;

    // `plan_tab` owns the handler.
    explicit PlanTabEventHandler(PlanDrawerTab *plan_tab);

    // Keeps the tab's selection equal to the scene's, in the scene's order, and announces a
    // real change (not a repeat of the same items) with selection_or_tool_changed.
    void on_selection_changed();
    // One field of the single selected object takes the value; nothing with several objects
    // selected, or when the record would not change. With nothing selected the value is
    // remembered for the active tool's next objects (its panel shows them).
    void on_property_value_changed(const QString &key, const Json &value);
    // The selected door's hinge side, and its opening side, flipped (with nothing selected,
    // those of the door tool's next door); other objects are left alone.
    void on_horizontal_mirror_door();
    void on_vertical_mirror_door();
    // The colour chooser for the single selected object (with nothing selected, for the active
    // tool's next objects); a new colour becomes its color_hex.
    void change_item_color();
    // Delete, with any modifiers, deletes the selection (asking first above the threshold) and
    // is taken even when nothing is deleted. Every other key gives false.
    bool handle_key_press(QKeyEvent *event);
    // Rebuilds the plan scene from the project's plan list: the grid, one item per record in
    // list order, the active tool started afresh. No item from before survives and the
    // selection is empty; the list, the history and the saved state stay as they were.
    void sync_project_and_rebuild_scene();

    // "3 Murs, 1 Pièce, 7 Portes": the selected objects counted per kind, in code-point order
    // of the kind's name.
    static QString deletion_details(const QList<QGraphicsItem *> &items);

    PlanDrawerTab *plan_tab;

private:
    QGraphicsItem *single_selected_item() const;
    bool nothing_selected() const;
    // The active tool's next object while nothing is selected; null otherwise.
    std::shared_ptr<PlanRecord> next_object() const;
    void mirror_door(const char *field);
    // An update of the item's record by the changes; false (and nothing run) when the record
    // would stay the same.
    bool update_item(QGraphicsItem *item, const Json &changes);
    bool run(std::unique_ptr<Command> command);
    void delete_selection();
    void mark_overlay();
};
