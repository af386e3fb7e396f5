#pragma once

#include "foundation/command.h"
#include "project/project_state.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class AnnotationRecord;
class AppContext;

// The geometry of whole-image edits, kept apart from the commands so it can be checked alone.
namespace image_transform {

using PointMap = std::function<QPointF(const QPointF &)>;
using AngleRule = std::function<double(double)>;

// Maps, in place, every point of the record (group members recursively) and passes its
// `angle`, where it has one, through the rule. A group's own `scale` is left alone; a ZPSO
// box's `position` follows its new `start_pos`.
void map_record_geometry(AnnotationRecord &record, const PointMap &map_point, const AngleRule &map_angle);
// A deep copy of every record in order, each mapped as above.
AnnotationList mapped_copies(const AnnotationList &records, const PointMap &map_point, const AngleRule &map_angle);
// Deep copies of every record in order.
AnnotationList deep_copies(const AnnotationList &records);

// Where a point of an image of `old_size` lands once the image is turned by `degrees`
// (clockwise on screen for a positive angle) onto a canvas of `new_size`. Multiples of 90
// are exact.
QPointF rotated_point(const QPointF &point, double degrees, QSize old_size, QSize new_size);
// The image turned about its centre with smooth filtering, on the smallest canvas holding it.
QImage rotated_image(const QImage &image, double degrees);

// The crop rectangle rounded to whole pixels and kept inside the image; empty when nothing of
// the image lies inside.
QRect kept_crop_rect(const QRectF &rect, QSize image_size);

} // namespace image_transform

// What the three whole-image edits share: execute captures the unadjusted working image and
// copies of the records (again at every execute, so a redo starts from whatever the undo left),
// installs the transformed pair through the view manager, and undo installs the captured pair
// back. The image data is shared with the project (implicit sharing), never copied for the
// history. Refused (CommandRefused) when there is no background to transform.
class WholeImageCommand : public Command
{
public:
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    bool has_capture() const { return !captured_image_.isNull(); }
    const QImage &captured_image() const { return captured_image_; }
    const AnnotationList &captured_records() const { return captured_records_; }

protected:
    explicit WholeImageCommand(AppContext *context);

    struct Result
    {
        QImage image;
        AnnotationList records;
    };
    // The transformed pair; an empty image refuses the edit.
    virtual Result transform(const QImage &image, const AnnotationList &records) const = 0;

private:
    AppContext *context_;
    QImage captured_image_;
    AnnotationList captured_records_;
};

class RotateProjectCommand : public WholeImageCommand
{
public:
    // Positive degrees turn clockwise on screen.
    RotateProjectCommand(AppContext *context, double angle);

    double angle() const { return angle_; }

protected:
    Result transform(const QImage &image, const AnnotationList &records) const override;

private:
    double angle_;
};

class FlipProjectCommand : public WholeImageCommand
{
public:
    // "horizontal" mirrors left to right, any other mode top to bottom.
    FlipProjectCommand(AppContext *context, const QString &mode);

    const QString &mode() const { return mode_; }

protected:
    Result transform(const QImage &image, const AnnotationList &records) const override;

private:
    QString mode_;
};

// Keeps the part of the image inside the rectangle (scene coordinates, that is image pixels).
// The rectangle is first limited to the image, and records are shifted by the corner of what
// is kept, so they stay on the same pixels; records outside stay in the project (the undo
// gives everything back anyway). A rectangle that keeps nothing of the image is refused.
class CropCommand : public WholeImageCommand
{
public:
    CropCommand(AppContext *context, const QRectF &rect);

    const QRectF &rect() const { return rect_; }

protected:
    Result transform(const QImage &image, const AnnotationList &records) const override;

private:
    QRectF rect_;
};
