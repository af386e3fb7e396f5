/*
 * Shows an embedded picture at the record's width. update_from_model() works in stages and keeps
 * each result until its input changes: the base64 text gives source_, source_ gives the scaled
 * pixmap_, and from these comes shown_size_, which sets the position, the rotation centre and the
 * bounds. Painting and hit testing use these kept results and decode nothing. An unreadable
 * picture leaves a null pixmap_ and a zero size, which the later steps accept.
 */
#include "annotator/items/annotator_logo_item.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

LogoItem::LogoItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
{
    set_drop_shadow(MARK_DROP_SHADOW);
    update_from_model();
}

const LogoModel &LogoItem::logo() const
{
    return typed_model<LogoModel>();
}

QImage LogoItem::decode_picture(const QString &image_b64)
{
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(image_b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so it needs a test of its own.
    if (!decoded || image_b64.isEmpty()) {
        logger().warning(QStringLiteral("Logo : données d'image illisibles (base64 invalide)"));
        return {};
    }
    QBuffer buffer;
    buffer.setData(decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads the dimensions without the pixels, so a huge picture can be reduced while it is
    // being read. A format that cannot tell its size gives an invalid one and is read unreduced.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MAX_IMAGE_WIDTH || size.height() > MAX_IMAGE_HEIGHT))
        reader.setScaledSize(size.scaled(QSize(MAX_IMAGE_WIDTH, MAX_IMAGE_HEIGHT), Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        logger().warning(QStringLiteral("Logo : image illisible (%1)").arg(reader.errorString()));
    return image;
}

int LogoItem::clamped_width(int width, const QSize &source)
{
    if (width <= 0 || source.isEmpty())
        return 0;
    int clamped = std::min(width, MAX_IMAGE_WIDTH);
    // A very tall picture would exceed the height limit long before the width one.
    const double height = double(clamped) * source.height() / source.width();
    // With a height limit of 600, a 100 x 400 source asked for at width 200 would be 800 high, so
    // the width becomes 600 * 100 / 400 = 150. Rounding down keeps the height within the limit; an
    // extremely narrow picture may end at 0, which shows nothing.
    if (height > MAX_IMAGE_HEIGHT)
        clamped = int(std::floor(double(MAX_IMAGE_HEIGHT) * source.width() / source.height()));
    return std::max(clamped, 0);
}

int LogoItem::width_within_photo(int width, const QSize &picture, const QSizeF &photo)
{
    const double longest = std::max(photo.width(), photo.height());
    if (width <= 0 || picture.isEmpty() || !(longest > 0.0))
        return width;
    // The second term is the width at which the height reaches the longer side: on an 800 x 600
    // photo a 100 x 200 picture gets at most 400, where it is 800 high.
    const double widest = std::min(longest, longest * picture.width() / picture.height());
    return width <= widest ? width : std::max(1, int(std::floor(widest)));
}

void LogoItem::update_from_model()
{
    const LogoModel &record = logo();
    if (draws_as_before({ "position" })) {
        // Moved only: the picture, the bounds and the kept pictures hold.
        setPos(record.position.x() - shown_size_.width() / 2.0, record.position.y() - shown_size_.height() / 2.0);
        return;
    }
    // A failed decode is remembered like a good one, so the same bad data is not decoded and
    // logged again at every update.
    if (!decoded_once_ || record.image_b64 != decoded_from_) {
        source_ = decode_picture(record.image_b64);
        decoded_from_ = record.image_b64;
        decoded_once_ = true;
        // No clamped width is -1, so a new picture is rescaled even when the width stays the same.
        scaled_width_ = -1;
    }
    const int width = clamped_width(record.width, source_.size());
    if (width != scaled_width_) {
        scaled_width_ = width;
        pixmap_ = width > 0 ? QPixmap::fromImage(source_.scaledToWidth(width, Qt::SmoothTransformation)) : QPixmap();
    }
    // The picture is drawn at the record's width, also where the bitmap kept is narrower (that
    // tall a picture at that width would exceed the image limits): what shows is what the record
    // and its panel say. A bitmap at full width is drawn as it is, pixel for pixel.
    const bool full_width = width > 0 && width == record.width;
    if (pixmap_.isNull())
        shown_size_ = QSizeF(0, 0);
    else if (full_width)
        shown_size_ = QSizeF(pixmap_.size());
    else
        shown_size_ = QSizeF(record.width, double(record.width) * source_.height() / source_.width());
    // QRect::center() works in whole pixels: a 200 x 100 bitmap turns about (99, 49), a stretched
    // picture about its exact middle.
    const QPointF origin = full_width || pixmap_.isNull() ? QPointF(QRect(QPoint(0, 0), pixmap_.size()).center())
                                                          : picture_rect().center();
    setTransformOriginPoint(origin);
    // The record holds the centre, the item its top-left corner: a 200 x 100 picture at (500, 300)
    // is placed at (400, 250).
    setPos(record.position.x() - shown_size_.width() / 2.0, record.position.y() - shown_size_.height() / 2.0);
    setRotation(record.angle);
    hold_bounds();
    note_look_taken();
    update();
}

QRectF LogoItem::picture_rect() const
{
    return QRectF(QPointF(0, 0), shown_size_);
}

QRectF LogoItem::bounds_of_look() const
{
    // Leaves room for the handles around the picture; shape() keeps to the picture alone.
    return picture_rect().adjusted(-HANDLE_MARGIN, -HANDLE_MARGIN, HANDLE_MARGIN, HANDLE_MARGIN);
}

QPainterPath LogoItem::shape() const
{
    QPainterPath path;
    path.addRect(picture_rect());
    return path;
}

std::optional<HandleType> LogoItem::get_handle_at(const QPointF &scene_point)
{
    return resize_rotation_or_body_handle(scene_point, picture_rect());
}

void LogoItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(
        painter, [this](QPainter *target) { draw_item(target); },
        [this](QPainter *target) {
            _draw_selection_outline(target, picture_rect());
            _draw_selection_handles(target, picture_rect());
        });
}

void LogoItem::draw_item(QPainter *painter) const
{
    if (pixmap_.isNull()) {
        // Nothing to draw.
    } else if (QSizeF(pixmap_.size()) == shown_size_) {
        painter->drawPixmap(QPointF(0, 0), pixmap_);
    } else {
        painter->drawPixmap(picture_rect(), pixmap_, QRectF(pixmap_.rect()));
    }
}
