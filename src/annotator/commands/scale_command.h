#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class QGraphicsItem;

// Scales the records of the given items about a centre: positions and every point (anchor
// points, arrow tips, outlines) move toward or away from the centre, sizes become whole values
// cut toward zero, a group's `scale` is multiplied, members follow recursively. Records are
// found by id in the project at each execute and undo and replaced by scaled copies through the
// document, so the command survives a rebuild of the scene; undo puts back the values saved at
// construction. A step whose records are gone is refused and changes nothing.
class ScaleCommand : public Command
{
public:
    ScaleCommand(
        const ItemCommandTarget &target, const QList<QGraphicsItem *> &items, double factor, const QPointF &centre);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    double factor() const { return factor_; }
    const QPointF &centre() const { return centre_; }
    int record_count() const { return int(saved_.size()); }

    // Scales one record in place by the rules above.
    static void scale_record(AnnotationRecord &record, double factor, const QPointF &centre);

private:
    QStringList record_ids() const;

    ItemCommandTarget target_;
    double factor_;
    QPointF centre_;
    // One deep copy per item's record, in the items' order.
    std::vector<std::shared_ptr<AnnotationRecord>> saved_;
};
