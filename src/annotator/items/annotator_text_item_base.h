#pragma once

#include "annotator/items/layer_visible_item.h"
#include "annotator/items/rotation_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "project/annotation_record_item.h"
#include "project/handle_type.h"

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
// only through the record. Like the other annotation items it is selectable but not movable in
// Qt's sense, and it registers itself as alive for its whole life.
class AnnotationTextItemBase : public RotationHandleMixin,
                               public QGraphicsTextItem,
                               public AnnotationRecordItem,
                               public LayerVisibleItem
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 30;
    static constexpr const char *ROTATION_HANDLE_BRUSH_COLOR = "white";
    // The bounds reach past the text: the rotation handle above, a margin on the other sides.
    static constexpr double BOUNDS_SIDE_MARGIN = 5.0;
    static constexpr double BOUNDS_TOP_MARGIN = 45.0;
    static constexpr double BOUNDS_BOTTOM_MARGIN = 35.0;

    ~AnnotationTextItemBase() override;

    const std::shared_ptr<AnnotationRecord> &model() const { return model_; }
    // Puts another record of the same kind in place; the caller then calls update_from_model().
    // False, with nothing changed, for null or another kind.
    bool set_model(std::shared_ptr<AnnotationRecord> record);

    // Makes the item follow its record (text, colour, font, wrap width, position, angle). The
    // one place record fields are copied into the item; it writes nothing back.
    void update_from_model();
    // ROTATION on the handle above the text, BODY on the text, else none; in the turned frame.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point);

    void update_visibility(const LayerList &layers) override;
    std::shared_ptr<AnnotationRecord> displayed_record() const override { return model_; }

    // The laid-out text block (the document's size, Qt's document margin included), with its
    // top-left corner at the item's origin.
    QRectF text_rect() const;
    QRectF _rotation_handle_bounds() const override { return text_rect(); }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // Keeps the record, which must be a text-like record and not null; the subclass ends its
    // constructor with update_from_model().
    explicit AnnotationTextItemBase(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent);

    // What the item shows of the record's text.
    virtual QString displayed_text(const QString &record_text) const = 0;

    const QGraphicsItem *rotation_host() const override { return this; }
    int handle_size() const override { return HANDLE_SIZE; }
    int rotation_handle_offset() const override { return ROTATION_HANDLE_OFFSET; }

    const TextLikeFields &fields() const;

private:
    std::shared_ptr<AnnotationRecord> model_;
    LiveItemToken live_token_ { this };
};
