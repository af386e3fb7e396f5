#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class AnnotationRecord;
class QGraphicsItem;

// Adds new annotation records to the project's document, at the end of its list (the scene shows
// them above every annotation), then selects and flashes their items. A batch that would take the
// scene past MAX_SCENE_ITEMS is refused whole: the user is told, nothing changes and the
// history keeps no entry; so is a batch holding a record beyond what a record may hold (its
// items are never built). Redo installs fresh copies of the records as they were added. A step
// whose records are not where the history left them is refused and changes nothing.
class AddItemsCommand : public Command
{
public:
    static constexpr int FLASH_MS = 2000;

    // Whether samples, probes and ZPSO boxes take the remembered probe style. New marks do;
    // pasted and duplicated records keep the values they were copied with.
    enum class ProbeStyleUse { Apply, Keep };

    // With Apply, samples, probes and ZPSO boxes take the remembered probe style for every
    // field the caller left at its default (the records are changed here, once).
    AddItemsCommand(const ItemCommandTarget &target, std::vector<std::shared_ptr<AnnotationRecord>> models_to_add,
        ProbeStyleUse style_use = ProbeStyleUse::Apply);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    // The ids of the records the command adds, in order.
    QStringList record_ids() const;

private:
    struct Placement
    {
        QString id;
        std::shared_ptr<AnnotationRecord> record; // the caller's record, added by the first execute
        std::shared_ptr<AnnotationRecord> saved; // as added, the source of the copies redo adds
        int item_count = 1; // scene items it brings, group children included
        bool added_once = false;
    };

    void apply_probe_style(AnnotationRecord &record) const;
    void refuse_at_limit();

    ItemCommandTarget target_;
    // Why the batch cannot be added (a record beyond what a record may hold); none when it can.
    std::optional<QString> refusal_;
    std::vector<Placement> placements_;
    QStringList placed_ids_;
};
