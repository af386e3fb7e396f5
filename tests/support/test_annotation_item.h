#pragma once

#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/base_annotation_item.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "project/record.h"
#include "support/annotation_records.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <memory>

// A plain annotation item on the real item base, standing in for the item classes: a 20 by 20
// square at the record's position (for a group, one child item per member), counting how often
// it followed its record.
class TestAnnotationItem : public BaseAnnotationItem
{
public:
    explicit TestAnnotationItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr)
        : BaseAnnotationItem(std::move(record), parent)
    {
        if (model()->kind() == AnnotationKind::Group) {
            for (const auto &member : typed_model<GroupModel>().child_models)
                new TestAnnotationItem(member, this);
        }
        update_from_model();
    }

    void update_from_model() override
    {
        ++updates;
        setPos(position_of(*model()));
        hold_bounds();
        update();
    }
    QRectF bounds_of_look() const override { return QRectF(-10, -10, 20, 20); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->drawRect(boundingRect());
        if (isSelected())
            _draw_selection_outline(painter, boundingRect());
    }

    static QPointF position_of(const AnnotationRecord &record)
    {
        switch (record.kind()) {
        case AnnotationKind::Annotation:
            return static_cast<const AnnotationModel &>(record).start_pos;
        case AnnotationKind::Zpso:
            return static_cast<const ZPSOModel &>(record).position;
        case AnnotationKind::Text:
            return static_cast<const TextModel &>(record).position;
        case AnnotationKind::Shape:
            return static_cast<const ShapeModel &>(record).position;
        default:
            return {};
        }
    }

    int updates = 0;
};

// While it lives, every record kind gets a TestAnnotationItem from the item factory.
struct TestItemFactory
{
    ScopedAnnotationItemCreatorOverride scope { [](const std::shared_ptr<AnnotationRecord> &record, ProjectManager *) {
        return static_cast<QGraphicsItem *>(new TestAnnotationItem(record));
    } };
};

// An item painted alone on white, one pixel of margin around its bounds; `at` maps a point of the
// item's frame to its pixel.
struct PaintedItem
{
    QImage image;
    QPointF origin;

    explicit PaintedItem(QGraphicsItem &item)
    {
        const QRectF bounds = item.boundingRect();
        origin = -bounds.topLeft() + QPointF(1, 1);
        image = QImage(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(origin);
        item.paint(&painter, nullptr, nullptr);
    }
    QPoint at(QPointF point) const { return (point + origin).toPoint(); }
};
