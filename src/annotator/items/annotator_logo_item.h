#pragma once

#include "annotator/items/base_annotation_item.h"

#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

class LogoModel;

// Shows a logo record: its embedded picture scaled smoothly to the record's width, centred on
// its position and turned about the picture's centre, with corner, rotation and body handles.
// A record whose picture cannot be read shows an empty picture rather than failing.
class LogoItem : public BaseAnnotationItem
{
public:
    static constexpr int HANDLE_MARGIN = HANDLE_SIZE + ROTATION_HANDLE_OFFSET;

    explicit LogoItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);

    // Decodes the picture only when the record's data changed since the last call, and
    // rescales it only when the width changed, so a drag does not decode at every move.
    void update_from_model() override;
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    // The corner handles drag the picture's corners, not those of the bounds around the handles.
    QRectF resize_reference_rect() const override { return picture_rect(); }

    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The bitmap drawn: the picture scaled to the record's width, or narrower where that width
    // would make it exceed the image limits (it is then stretched to the picture's rectangle).
    const QPixmap &pixmap() const { return pixmap_; }
    // (0, 0, W, H) for the picture shown: the record's width and the picture's proportions. The
    // edit tool resizes the logo by its corners.
    QRectF picture_rect() const;

    // The picture of the data: strict base64 read by Qt's image loading, reduced to fit the
    // largest image allowed when larger. A null image, with the reason logged, when either fails.
    static QImage decode_picture(const QString &image_b64);
    // The width the bitmap is scaled to: the record's width brought within what an image may
    // measure, so that neither side of the bitmap exceeds the image limits. 0 when nothing can
    // be shown.
    static int clamped_width(int width, const QSize &source);
    // The width a logo of this picture is given on a photo of this size: `width`, or less where
    // either side of the logo would then exceed the photo's longer side, so that no logo
    // stretches the figure (and shrinks the photo in the export) beyond what the photo spans.
    // At least 1; `width` as it is without a photo or a picture size.
    static int width_within_photo(int width, const QSize &picture, const QSizeF &photo);

protected:
    QRectF bounds_of_look() const override;

private:
    const LogoModel &logo() const;
    // The picture and the selection marks, in the item's frame.
    void draw_item(QPainter *painter) const;

    QString decoded_from_;
    bool decoded_once_ = false;
    QImage source_;
    int scaled_width_ = -1;
    QPixmap pixmap_;
    QSizeF shown_size_ { 0, 0 };
};
