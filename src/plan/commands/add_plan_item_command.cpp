/*
 * Inserts one plan record into the project's document and takes it out again by id. The
 * constructor fixes the id and a private deep copy; execute counts the scene's items before
 * touching anything, inserts the record, then looks up the item now showing it in order to flash
 * it. Undo needs the id alone. Execute and undo both pass through live_tab first and mark the tab
 * unsaved last, so a vanished tab throws before any change.
 */
#include "plan/commands/add_plan_item_command.h"

#include "editor/items/item_highlight_manager.h"
#include "foundation/app_errors.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/user_errors.h"
#include "plan/commands/plan_command_support.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"
#include "project/record_document.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsScene>

#include <exception>
#include <stdexcept>

AddPlanItemCommand::AddPlanItemCommand(PlanDrawerTab *plan_tab, std::shared_ptr<PlanRecord> model)
    : plan_tab_(plan_tab)
    , model_(std::move(model))
{
    if (!model_)
        throw std::invalid_argument("Enregistrement de plan absent\u00a0: rien à ajouter");
    // Copied now because model_ becomes the live record at the first execute and may be edited
    // from then on.
    saved_ = model_->deep_copy();
    id_ = plan_record_id(*model_);
}

void AddPlanItemCommand::refuse_at_limit()
{
    logger().warning(QStringLiteral("Limite d'items atteinte. Impossible d'ajouter l'item."));
    show_user_friendly_error(nullptr,
        UserError::from_exception(LimitError(QStringLiteral("Limite d'items atteinte (%1). Veuillez supprimer des "
                                                            "items avant d'en ajouter de nouveaux.")
                                                 .arg(MAX_SCENE_ITEMS))),
        QStringLiteral("l'ajout d'un item au plan"), QStringLiteral("Limite d'items atteinte"));
    throw CommandRefused(QStringLiteral("Limite d'items atteinte"));
}

void AddPlanItemCommand::execute()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());

    // One check before any change: a refused add leaves neither a record nor an item.
    const int count = plan_commands::count_limited_items(tab.plan_scene);
    // The count excludes the new object: a scene one below the limit still accepts it, a scene
    // exactly at the limit refuses it. The refusal leaves by exception, so the insertion below is
    // not reached.
    if (count >= MAX_SCENE_ITEMS)
        refuse_at_limit();
    if (count >= MAX_SCENE_ITEMS_WARNING_THRESHOLD)
        logger().warning(QStringLiteral("Seuil d'avertissement atteint : %1/%2 items dans la scène")
                             .arg(count)
                             .arg(MAX_SCENE_ITEMS));

    std::shared_ptr<PlanRecord> record = executed_once_ ? saved_->deep_copy() : model_;
    // Set before the insertion, so an execute that follows a failed one already works from a copy.
    executed_once_ = true;
    plan_commands::document_of(tab).insert_plan_object(record);

    // Searched by id because a redo installs another object than model_. Finding no item is no
    // error: the add stands without a flash.
    if (QGraphicsItem *item = find_plan_item(tab.plan_scene, id_)) {
        // Of the plan items only rooms have an outline and a fill to flash; the others draw
        // themselves and are left as they are.
        if (dynamic_cast<QAbstractGraphicsShapeItem *>(item)) {
            // The flash is decoration. The record is already in the document, so an exception
            // escaping here would report a failure for an add that took place.
            try {
                get_highlight_manager().highlight_item(item, FLASH_MS);
            } catch (const std::exception &e) {
                logger().debug(
                    QStringLiteral("Impossible d'appliquer le highlight: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    tab.mark_as_unsaved();
}

void AddPlanItemCommand::undo()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    plan_commands::document_of(tab).take_plan_object(id_);
    tab.mark_as_unsaved();
}
