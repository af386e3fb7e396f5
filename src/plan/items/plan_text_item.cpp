/*
 * Shows a text record as a Qt text item. Data flows one way here, from the record into Qt's text,
 * font, position and rotation, and nothing is written back. The hit test, the bounds and the
 * selection outline all start from the one rectangle that Qt's layout gives, so they stay in step
 * when the text or font changes.
 */
#include "plan/items/plan_text_item.h"

#include "plan/items/base_plan_item.h"
#include "project/plan_models.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <stdexcept>

PlanTextItem::PlanTextItem(std::shared_ptr<PlanTextModel> record, QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
    , model_(std::move(record))
{
    if (!model_)
        throw std::invalid_argument("PlanTextItem without a record");
    // Selectable only: a Qt drag would move the item behind its record's back.
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // A virtual call made during construction runs this class's own version, not a subclass's
    // override.
    update_from_model();
}

PlanTextItem::~PlanTextItem() = default;

const PlanTextModel &PlanTextItem::text_model() const
{
    // The cast is unchecked: it rests on the constructor taking a text record and on set_model
    // refusing another kind.
    return static_cast<const PlanTextModel &>(*model_);
}

bool PlanTextItem::set_model(std::shared_ptr<PlanRecord> record)
{
    // A refusal leaves the present record in place. An accepted one is not shown until
    // update_from_model runs.
    if (!record || record->kind() != model_->kind())
        return false;
    model_ = std::move(record);
    return true;
}

void PlanTextItem::update_from_model()
{
    prepareGeometryChange();
    const PlanTextModel &record = text_model();
    setPlainText(record.text);
    setDefaultTextColor(QColor(record.color_hex));
    // Qt refuses sizes below one point; a damaged file must not leave the font undefined.
    setFont(QFont(QStringLiteral("Arial"), std::max(1, record.font_size)));
    // Read after the text and font are set, since both change the layout. A text of 100 by 20 gets
    // its pivot at (50, 20).
    const QRectF text = text_rect();
    setTransformOriginPoint(text.width() / 2.0, text.height() / 2.0 + PIVOT_DROP);
    setPos(record.x, record.y);
    setRotation(record.angle);
    update();
}

std::optional<HandleType> PlanTextItem::get_handle_at(const QPointF &scene_point)
{
    QPainterPath body;
    body.addRect(text_rect());
    return resolve_rotation_or_body_handle(scene_point, body, text_rect());
}

QRectF PlanTextItem::text_rect() const
{
    // The base class is named because boundingRect is overridden below in terms of this rectangle;
    // a plain call would recurse without end.
    return QGraphicsTextItem::boundingRect();
}

QRectF PlanTextItem::boundingRect() const
{
    // A text of 100 by 20 gets bounds from (-5, -30) to (105, 45).
    return text_rect().adjusted(-BOUNDS_LEFT, -BOUNDS_TOP, BOUNDS_RIGHT, BOUNDS_BOTTOM);
}

QPainterPath PlanTextItem::shape() const
{
    QPainterPath path;
    path.addRect(text_rect());
    return path;
}

void PlanTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // Qt would frame the whole grown bounds with its dotted selection rectangle; the blue
    // outline below takes its place.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
    if (!isSelected())
        return;
    const QRectF text = text_rect();
    painter->save();
    painter->setPen(QPen(BasePlanItem::SELECTION_COLOR, BasePlanItem::SELECTION_PEN_WIDTH, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(text, 3.0, 3.0);
    painter->restore();
    draw_rotation_handle(painter, text);
}
