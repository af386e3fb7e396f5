/*
 * Lays out a text record as a Qt text item, centres the block on the record's position and paints
 * it with an optional border and background. update_from_model carries the record's fields into
 * Qt's document; text_rect then reads the laid-out size back, and placement, hit area, bounds,
 * handles and painting derive from it. The text passes through the subclass's displayed_text, so
 * the first update has to come from the subclass's constructor, once that override can be reached.
 */
#include "annotator/items/annotator_text_item_base.h"

#include "project/annotation_models.h"
#include "project/record.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <stdexcept>

namespace {

// Gives the text fields of a record, or null for a null record or another kind. The cast goes to
// the concrete model named by kind() and from there to its TextLikeFields part, so it holds only
// while kind() tells the record's true class.
const TextLikeFields *text_like_fields_of(const AnnotationRecord *record)
{
    if (!record)
        return nullptr;
    switch (record->kind()) {
    case AnnotationKind::Text:
        return static_cast<const TextModel *>(record);
    case AnnotationKind::Plomb:
        return static_cast<const PlombModel *>(record);
    default:
        return nullptr;
    }
}

} // namespace

AnnotationTextItemBase::AnnotationTextItemBase(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
    , AnnotationItemInterface(std::move(record))
{
    // fields() dereferences the same lookup without a test and relies on this check.
    if (!text_like_fields_of(model().get()))
        throw std::invalid_argument("AnnotationTextItemBase without a text record");
    setFlag(ItemIsSelectable, true);
    // Records move only through the edit tool's commands, never because Qt dragged the item.
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsFocusable, false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    set_drop_shadow(TEXT_DROP_SHADOW);
}

AnnotationTextItemBase::~AnnotationTextItemBase() = default;

QVariant AnnotationTextItemBase::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Qt sends this change on leaving a scene too, with scene() already null, so note_scene_entry
    // is also called then.
    if (change == ItemSceneHasChanged)
        note_scene_entry(this);
    return QGraphicsTextItem::itemChange(change, value);
}

const TextLikeFields &AnnotationTextItemBase::fields() const
{
    return *text_like_fields_of(model().get());
}

void AnnotationTextItemBase::update_from_model()
{
    const TextLikeFields &record = fields();
    if (draws_as_before({ "position" })) {
        // Moved only: the laid-out block, its turn and the pictures all hold.
        const QRectF block = text_rect();
        // The block's size is in the item's own frame, so the turn does not matter here: an 80 by
        // 20 block for position (100, 50) puts the item at (60, 40).
        setPos(record.position.x() - block.width() / 2.0, record.position.y() - block.height() / 2.0);
        return;
    }
    // Qt must hear of a geometry change before it happens, while boundingRect still answers the
    // old bounds.
    prepareGeometryChange();
    setPlainText(displayed_text(record.text));
    setDefaultTextColor(QColor(record.color_hex));
    // A width of -1 turns wrapping off, so lines break only where the text itself does.
    setTextWidth(record.text_wrap_width > 0 ? double(record.text_wrap_width) : -1.0);
    QFont item_font = font();
    item_font.setFamily(record.font_family);
    // Qt takes only point sizes above zero; otherwise the item keeps the size it has.
    if (record.font_size > 0)
        item_font.setPointSize(record.font_size);
    item_font.setBold(record.is_bold);
    item_font.setItalic(record.is_italic);
    setFont(item_font);

    // The block is centred on `position` whatever its size, and turns about that centre.
    const QRectF block = text_rect();
    // The block is measured only now because text, wrap width and font all change its size. setPos
    // places the unturned block, and turning about its centre leaves that centre on the record's
    // position.
    setTransformOriginPoint(block.center());
    setPos(record.position.x() - block.width() / 2.0, record.position.y() - block.height() / 2.0);
    setRotation(record.angle);
    note_look_taken();
    update();
}

std::optional<HandleType> AnnotationTextItemBase::get_handle_at(const QPointF &scene_point)
{
    return resolve_rotation_or_body_handle(scene_point, shape(), text_rect());
}

QRectF AnnotationTextItemBase::text_rect() const
{
    // Qt's version is named explicitly: this class's boundingRect is built on text_rect, so
    // calling it here would never end.
    return QGraphicsTextItem::boundingRect();
}

QPainterPath AnnotationTextItemBase::painted_outline() const
{
    QPainterPath outline;
    const TextLikeFields &record = fields();
    if (record.has_background || record.has_border)
        outline.addRect(text_rect());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // Glyph positions count from the layout's own origin, so the layout's place in the
        // document is added to each.
        const QPointF origin = layout->position();
        // Line by line: the layout of a document block answers no runs of its own.
        for (int line = 0; line < layout->lineCount(); ++line) {
            for (const QGlyphRun &run : layout->lineAt(line).glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                    QPainterPath glyph = font.pathForGlyph(glyphs[i]);
                    glyph.translate(origin + positions[i]);
                    outline.addPath(glyph);
                }
            }
        }
    }
    return outline;
}

QRectF AnnotationTextItemBase::boundingRect() const
{
    // An 80 by 20 block gives bounds from (-5, -45) to (85, 55).
    return text_rect().adjusted(-BOUNDS_SIDE_MARGIN, -BOUNDS_TOP_MARGIN, BOUNDS_SIDE_MARGIN, BOUNDS_BOTTOM_MARGIN);
}

QPainterPath AnnotationTextItemBase::shape() const
{
    QPainterPath path;
    path.addRect(text_rect());
    return path;
}

void AnnotationTextItemBase::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // Qt's own dashed frame of selected text items is replaced by the shared blue outline, and
    // the whole text is drawn whatever was exposed, since the drawing is kept.
    QStyleOptionGraphicsItem plain = option ? *option : QStyleOptionGraphicsItem();
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    plain.exposedRect = boundingRect();
    // The text callback captures plain and widget by reference, so it must run before paint
    // returns and must not be kept.
    paint_item(
        painter, [&](QPainter *target) { draw_text(target, plain, widget); },
        [this](QPainter *target) {
            const QRectF block = text_rect();
            _draw_selection_outline(target, block);
            draw_rotation_handle(target, block);
        });
}

void AnnotationTextItemBase::draw_text(QPainter *painter, const QStyleOptionGraphicsItem &option, QWidget *widget)
{
    const TextLikeFields &record = fields();
    const QRectF block = text_rect();
    if (record.has_border || record.has_background) {
        painter->save();
        // With a border, one drawRect both fills and outlines; its pen of 2 reaches 1 past the
        // block, within the bounds' margins. A background alone is filled without any outline.
        if (record.has_border) {
            painter->setPen(QPen(QColor(record.border_color), 2));
            painter->setBrush(record.has_background ? QBrush(QColor(record.background_color)) : QBrush(Qt::NoBrush));
            painter->drawRect(block);
        } else {
            painter->fillRect(block, QColor(record.background_color));
        }
        painter->restore();
    }

    // Too large for the blurred shadow: the same offset shade, drawn plainly from the laid-out
    // document, only where the paint reaches.
    if (!effects_affordable()) {
        painter->save();
        painter->translate(PLAIN_SHADOW_OFFSET, PLAIN_SHADOW_OFFSET);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, PLAIN_SHADOW_COLOR);
        // The painter has been shifted by the offset, so the exposed rectangle is shifted back to
        // cover the same area.
        context.clip = option.exposedRect.translated(-PLAIN_SHADOW_OFFSET, -PLAIN_SHADOW_OFFSET);
        document()->documentLayout()->draw(painter, context);
        painter->restore();
    }
    // Drawn last, so the text lies over the background and the shade.
    QGraphicsTextItem::paint(painter, &option, widget);
}
