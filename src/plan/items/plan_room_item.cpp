/*
 * Shows a room as a translucent polygon with a dashed outline and a centred label giving its name
 * and area. The label is a child item, so it moves and is deleted with the room. The constructor
 * and update_from_model both set the polygon, the colours, the label text and the label position
 * in that order, because the position is measured from the results of the others.
 */
#include "plan/items/plan_room_item.h"

#include "project/domain_logic.h"
#include "project/plan_models.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPolygonF>

#include <stdexcept>

RoomItem::RoomItem(std::shared_ptr<RoomModel> record, QGraphicsItem *parent)
    : QGraphicsPolygonItem(parent)
    , text_item(new TrackedGraphicsItem<QGraphicsTextItem>(this))
    , model_(std::move(record))
{
    if (!model_)
        throw std::invalid_argument("RoomItem without a record");
    // Selectable only: a Qt drag would move the item behind its record's back.
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
    text_item->setTextInteractionFlags(Qt::NoTextInteraction);
    // Presses on the label pass through to the room beneath, so clicking the text selects the
    // room.
    text_item->setAcceptedMouseButtons(Qt::NoButton);
    text_item->setAcceptHoverEvents(false);
    setPolygon(QPolygonF(QList<QPointF>(room().points.begin(), room().points.end())));
    // The outline's width counts in the bounds the label is centred on.
    apply_colours();
    update_text();
    update_text_pos();
}

RoomItem::~RoomItem() = default;

const RoomModel &RoomItem::room() const
{
    return static_cast<const RoomModel &>(*model_);
}

bool RoomItem::set_model(std::shared_ptr<PlanRecord> record)
{
    // The constructor rules out a null model_, and keeping the kind unchanged keeps the unchecked
    // cast in room() valid.
    if (!record || record->kind() != model_->kind())
        return false;
    model_ = std::move(record);
    return true;
}

void RoomItem::apply_colours()
{
    QColor fill(room().color_hex);
    fill.setAlpha(FILL_ALPHA);
    QColor outline(room().color_hex);
    outline.setAlpha(OUTLINE_ALPHA);
    setBrush(QBrush(fill));
    setPen(QPen(outline, OUTLINE_WIDTH, Qt::DashLine));
}

void RoomItem::update_from_model()
{
    prepareGeometryChange();
    setPolygon(QPolygonF(QList<QPointF>(room().points.begin(), room().points.end())));
    apply_colours();
    update_text();
    update_text_pos();
    update();
}

QString RoomItem::_label_html(const QString &name, double square_units)
{
    // QString::number ignores the locale: a French system still reads "20.00 m²".
    const QString area = QString::number(square_units * SQUARE_METRES_PER_UNIT, 'f', 2);
    // Escaping shows a name such as "A<B" as typed. Both values go into one arg() call, so a "%2"
    // inside the name is not replaced by the area.
    return QStringLiteral("<b>%1</b><br>%2 m²").arg(name.toHtmlEscaped(), area);
}

void RoomItem::update_text()
{
    QFont font(QStringLiteral("Arial"), LABEL_POINT_SIZE);
    font.setBold(true);
    text_item->setFont(font);
    QColor colour(room().color_hex);
    colour.setAlpha(OUTLINE_ALPHA);
    text_item->setDefaultTextColor(colour);
    text_item->setHtml(_label_html(room().name, polygon_area(room().points)));
}

void RoomItem::update_text_pos()
{
    // This is the centre of the bounding box, which can lie outside an L-shaped room. Around (100,
    // 80) a label of 60 by 30 is placed at (70, 65).
    const QPointF centre = boundingRect().center();
    const QRectF label = text_item->boundingRect();
    text_item->setPos(centre.x() - label.width() / 2.0, centre.y() - label.height() / 2.0);
}
