#pragma once

#include "annotator/items/annotation_item_interface.h"
#include "foundation/qt_safety.h"
#include "project/handle_type.h"

#include <QColor>
#include <QGraphicsTextItem>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class AnnotationRecord;
struct TextLikeFields;

// The one design behind the free-text and lead-letter items: a Qt text item laying out its
// record's text with the record's font, colour and wrap width, centred on `position` and
// turned by `angle` about that centre, with an optional border and background and a rotation
// handle. The text is never edited in place and the item never takes focus: the text changes
// only through the record. Like the other annotation items it offers the annotation item
// interface, is selectable but not movable in Qt's sense, and registers itself as alive for its
// whole life.
class AnnotationTextItemBase : public QGraphicsTextItem, public AnnotationItemInterface
{
public:
    static constexpr const char *ROTATION_HANDLE_BRUSH_COLOR = "white";
    // The bounds reach past the text: the rotation handle above, a margin on the other sides.
    static constexpr double BOUNDS_SIDE_MARGIN = 5.0;
    static constexpr double BOUNDS_TOP_MARGIN = 45.0;
    static constexpr double BOUNDS_BOTTOM_MARGIN = 35.0;
    // The shade a text too large for the blurred drop shadow draws under itself instead.
    static constexpr double PLAIN_SHADOW_OFFSET = 1.0;
    static constexpr QColor PLAIN_SHADOW_COLOR { 0, 0, 0, 80 };

    ~AnnotationTextItemBase() override;

    QGraphicsItem *graphics_item() override { return this; }
    const QGraphicsItem *graphics_item() const override { return this; }

    // Makes the item follow its record (text, colour, font, wrap width, position, angle). The
    // one place record fields are copied into the item; it writes nothing back.
    void update_from_model() override;
    // ROTATION on the handle above the text, BODY on the text, else none; in the turned frame.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    // No corner handles: a text's size follows from its font size.
    QRectF resize_reference_rect() const override { return text_rect(); }

    // The laid-out text block (the document's size, Qt's document margin included), with its
    // top-left corner at the item's origin.
    QRectF text_rect() const;
    QRectF _rotation_handle_bounds() const override { return text_rect(); }

    // The drawn glyphs as laid out, in the item's frame, and the block when a background or a
    // border is painted around them. The line box (shape) also holds the font's leading, which
    // differs from one installed font to the next.
    QPainterPath painted_outline() const override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // Keeps the record, which must be a text-like record and not null; the subclass ends its
    // constructor with update_from_model().
    explicit AnnotationTextItemBase(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent);

    // The scene's item index hears of arrivals.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    // What the item shows of the record's text.
    virtual QString displayed_text(const QString &record_text) const = 0;

    const TextLikeFields &fields() const;

private:
    // The text, border, background and selection, in the item's frame.
    void draw_text(QPainter *painter, const QStyleOptionGraphicsItem &option, QWidget *widget);

    LiveItemToken live_token_ { this };
};
