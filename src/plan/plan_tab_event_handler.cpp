#include "plan/plan_tab_event_handler.h"

#include "editor/editor_context.h"
#include "editor/tools/base_tool.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/unified_history_service.h"
#include "foundation/user_errors.h"
#include "plan/commands/delete_plan_items_command.h"
#include "plan/commands/plan_command_support.h"
#include "plan/commands/update_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_scene_sync.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"

#include <QColor>
#include <QGraphicsScene>
#include <QKeyEvent>

#include <exception>
#include <map>

namespace {

QString plan_kind_display_name(const PlanRecord &record)
{
    switch (record.kind()) {
    case PlanKind::Wall:
        return QStringLiteral("Mur");
    case PlanKind::Door:
        return QStringLiteral("Porte");
    case PlanKind::Window:
        return QStringLiteral("Fenêtre");
    case PlanKind::Stairs:
        return QStringLiteral("Escalier");
    case PlanKind::Furniture:
        return QStringLiteral("Mobilier");
    case PlanKind::PlanText:
        return QStringLiteral("Texte");
    case PlanKind::Room:
        return QStringLiteral("Pièce");
    case PlanKind::DimensionLine:
        return QStringLiteral("Ligne de dimension");
    }
    return QStringLiteral("Autre");
}

} // namespace

PlanTabEventHandler::PlanTabEventHandler(PlanDrawerTab *tab)
    : plan_tab(tab)
{ }

void PlanTabEventHandler::on_selection_changed()
{
    const QList<QGraphicsItem *> selected = plan_tab->plan_scene->selectedItems();
    if (selected == plan_tab->selection)
        return;
    plan_tab->selection = selected;
    emit plan_tab->selection_or_tool_changed();
}

QGraphicsItem *PlanTabEventHandler::single_selected_item() const
{
    const QList<QGraphicsItem *> selected = plan_tab->plan_scene->selectedItems();
    if (selected.size() != 1 || !plan_record_of_item(selected.front()))
        return nullptr;
    return selected.front();
}

bool PlanTabEventHandler::run(std::unique_ptr<Command> command)
{
    try {
        plan_tab->history_service->execute(std::move(command));
        return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Modification du plan impossible : %1").arg(QString::fromUtf8(e.what())));
        show_user_friendly_error(plan_tab, e, QStringLiteral("la modification du plan"));
        return false;
    }
}

bool PlanTabEventHandler::update_item(QGraphicsItem *item, const Json &changes)
{
    const std::shared_ptr<PlanRecord> record = plan_record_of_item(item);
    if (!record)
        return false;
    std::shared_ptr<PlanRecord> before = record->deep_copy();
    // The same value again (or a key the record lacks) is no change worth an undo step.
    if (before->copy_with(changes)->equals(*before))
        return false;
    if (!run(std::make_unique<UpdatePlanItemCommand>(plan_tab, item, std::move(before), changes)))
        return false;
    mark_overlay();
    return true;
}

bool PlanTabEventHandler::nothing_selected() const
{
    return plan_tab->plan_scene->selectedItems().isEmpty();
}

std::shared_ptr<PlanRecord> PlanTabEventHandler::next_object() const
{
    return plan_tab->tool_manager && nothing_selected() ? plan_tab->tool_manager->next_object() : nullptr;
}

void PlanTabEventHandler::on_property_value_changed(const QString &key, const Json &value)
{
    const Json changes { { key.toStdString(), value } };
    if (QGraphicsItem *item = single_selected_item())
        update_item(item, changes);
    else if (plan_tab->tool_manager && nothing_selected())
        // The tool's panel: the value is for the objects the active tool makes next.
        plan_tab->tool_manager->remember_for_next_object(changes);
}

void PlanTabEventHandler::mirror_door(const char *field)
{
    QGraphicsItem *item = single_selected_item();
    const std::shared_ptr<PlanRecord> record = item ? plan_record_of_item(item) : next_object();
    if (!record || record->kind() != PlanKind::Door)
        return;
    const auto &door = static_cast<const DoorModel &>(*record);
    const int side = std::string_view(field) == "hinge_side" ? door.hinge_side : door.swing_side;
    const Json changes { { field, -side } };
    if (item)
        update_item(item, changes);
    else
        plan_tab->tool_manager->remember_for_next_object(changes);
}

void PlanTabEventHandler::on_horizontal_mirror_door()
{
    mirror_door("hinge_side");
}

void PlanTabEventHandler::on_vertical_mirror_door()
{
    mirror_door("swing_side");
}

void PlanTabEventHandler::change_item_color()
{
    QGraphicsItem *item = single_selected_item();
    const std::shared_ptr<PlanRecord> record = item ? plan_record_of_item(item) : next_object();
    if (!record)
        return;
    const Json stored = record->get_field("color_hex");
    const QString current = stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
    const std::optional<QColor> chosen
        = message_box_provider().run_color_dialog(QColor(current), plan_tab, QStringLiteral("Choisir une couleur"));
    if (!chosen || !chosen->isValid())
        return;
    const QString name = chosen->name(QColor::HexRgb);
    // "#A9A9A9" and "#a9a9a9" are one colour: choosing it again changes nothing.
    if (name.compare(current, Qt::CaseInsensitive) == 0)
        return;
    const Json changes { { "color_hex", name.toStdString() } };
    if (item) {
        update_item(item, changes);
    } else if (plan_tab->tool_manager->remember_for_next_object(changes)) {
        // The colour button shows the colour the next object takes.
        emit plan_tab->selection_or_tool_changed();
    }
}

QString PlanTabEventHandler::deletion_details(const QList<QGraphicsItem *> &items)
{
    std::map<QString, int> counts; // QString's order is code-point order within the BMP
    for (const QGraphicsItem *item : items) {
        const std::shared_ptr<PlanRecord> record = plan_record_of_item(item);
        ++counts[record ? plan_kind_display_name(*record) : QStringLiteral("Autre")];
    }
    QStringList entries;
    for (const auto &[name, count] : counts)
        entries << QStringLiteral("%1 %2%3").arg(count).arg(name, count > 1 ? QStringLiteral("s") : QString());
    return entries.join(QStringLiteral(", "));
}

void PlanTabEventHandler::delete_selection()
{
    const QList<QGraphicsItem *> selected = plan_tab->plan_scene->selectedItems();
    if (selected.isEmpty())
        return;
    if (selected.size() > DELETE_CONFIRMATION_THRESHOLD) {
        const QString text = QStringLiteral("Vous êtes sur le point de supprimer %1 élément(s).\n\n"
                                            "Détails\u00a0: %2\n\n"
                                            "Cette action est annulable (Ctrl+Z). Voulez-vous continuer\u00a0?")
                                 .arg(selected.size())
                                 .arg(deletion_details(selected));
        if (!ask_yes_no(plan_tab, QStringLiteral("Confirmation de suppression"), text))
            return;
    }
    if (run(std::make_unique<DeletePlanItemsCommand>(plan_tab, selected)))
        mark_overlay();
}

bool PlanTabEventHandler::handle_key_press(QKeyEvent *event)
{
    if (!event || event->key() != Qt::Key_Delete)
        return false;
    event->accept();
    delete_selection();
    return true;
}

void PlanTabEventHandler::sync_project_and_rebuild_scene()
{
    QGraphicsScene *scene = plan_tab->plan_scene;
    // While every item still lives, the selection empties once, announced to the properties
    // dock. The tool is not deactivated: a rebuild redraws the same plan, and would drop a
    // drawing in progress over it (a room outline), while its temporary items are held through
    // pointers that the clear resets. A project replaced has ended every drawing before its
    // load (ProjectManager::confirm_replacing_project), so none crosses into another plan.
    scene->clearSelection();
    on_selection_changed();
    scene->clear();

    plan_tab->draw_grid();
    plan_tab->scene_sync->show_all();
    // Started afresh on the new scene, but only while the plan shows: on the annotation tab
    // the plan tool is inactive (its prompt would land in that tab's status bar), and
    // entering the plan tab activates it.
    BaseTool *tool = plan_tab->tool_manager ? plan_tab->tool_manager->get_active_tool() : nullptr;
    if (tool && plan_tab->plan_is_shown())
        tool->activate();
    mark_overlay();
}

void PlanTabEventHandler::mark_overlay()
{
    if (plan_tab->context)
        plan_tab->context->editor_mark_plan_overlay_dirty();
}
