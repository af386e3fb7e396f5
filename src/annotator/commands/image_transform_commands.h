#pragma once

#include "annotator/commands/image_transform_geometry.h"
#include "annotator/commands/image_transform_pixels.h"
#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/picture_turn.h"
#include "project/project_state.h"

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// What the three whole-image edits share. Execute refuses (CommandRefused) when there is no
// background to transform; undo finds the project's image of the size the edit made, else the
// entry is stale (StaleObjectError). Each execute starts from the project as it is, so a redo
// starts from whatever the undo left.
class WholeImageCommand : public Command
{
public:
    bool has_capture() const { return captured_; }
    // The bytes of pixel data the entry keeps for its undo.
    virtual qsizetype kept_image_bytes() const = 0;

protected:
    explicit WholeImageCommand(const ItemCommandTarget &target);

    // The unadjusted working image (the pixels shown carry the adjustments, which the view
    // applies again to whatever image it installs), or CommandRefused.
    QImage image_to_transform() const;
    // The project's working image when it has the size the last execute made, else
    // StaleObjectError; null before any execute.
    QImage image_made() const;
    // Records that execute succeeded with an image of this size.
    void set_captured(QSize result_size);
    // How the project's picture stands to the file it came from (ProjectState::background_turn
    // and background_redrawn), kept by execute and put back by undo: a sequence of edits that
    // comes back to the file's own pixels lets a save store the file's bytes again.
    void keep_file_relation();
    void restore_file_relation() const;
    // The picture was moved by `turn` (none: redrawn, by a crop or a resampling turn).
    void note_picture_moved(const std::optional<PictureTurn> &turn) const;

    ItemCommandTarget target_;

private:
    bool captured_ = false;
    QSize result_size_;
    PictureTurn former_turn_;
    bool former_redrawn_ = false;
};

// A turn or a mirror of the whole image. The project's records move with it, through the
// document, and their items follow (the scene keeps its items; the selection
// is emptied as after a rebuild). The
// entry keeps the records' former points and angles, never the former image when the edit moves
// whole pixels: its undo applies the inverse move. The picture shown moves with the working
// image (see PixelPermutation), so neither is converted again.
class ImageOrientationCommand : public WholeImageCommand
{
public:
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override { return geometry_.ids(); }
    qsizetype kept_image_bytes() const override { return former_image_.sizeInBytes(); }

protected:
    using WholeImageCommand::WholeImageCommand;

    // The move, when the edit moves whole pixels.
    virtual std::optional<image_transform::PixelPermutation> permutation() const = 0;
    // The same move as the project counts it against the picture's file.
    virtual std::optional<PictureTurn> picture_turn() const = 0;
    // For the other edits (turns by other angles): the new image, which resamples.
    virtual QImage resampled_image(const QImage &image) const;
    // Where a record point of an image of `old_size` goes on the new image of `new_size`.
    virtual image_transform::PointMap point_map(QSize old_size, QSize new_size) const = 0;
    virtual image_transform::AngleRule angle_rule() const = 0;

private:
    struct Pictures
    {
        QImage image;
        // The adjusted picture of `image`, when it could be made by moving the pixels of the
        // one shown; else the view makes it.
        QPixmap shown;
    };
    // Moves the working image and the picture shown by `move`, running `meanwhile` on this thread
    // as the working image moves. Takes the image, whose memory it may reuse.
    Pictures moved(
        QImage image, const image_transform::PixelPermutation &move, const std::function<void()> &meanwhile) const;
    // The project's records moved with the image, through the document.
    void move_records(QSize old_size, QSize new_size) const;
    // The project's records given back the kept geometry.
    void put_back(const image_transform::GeometrySnapshot &geometry) const;
    // Empties the selection and changes every top-level record through the document, one batch.
    void edit_every_record(const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &change) const;
    void install(const Pictures &pictures) const;

    image_transform::GeometrySnapshot geometry_;
    // Only for a resampling turn.
    QImage former_image_;
};

class RotateProjectCommand : public ImageOrientationCommand
{
public:
    // Positive degrees turn clockwise on screen.
    RotateProjectCommand(const ItemCommandTarget &target, double angle);

    double angle() const { return angle_; }

protected:
    std::optional<image_transform::PixelPermutation> permutation() const override;
    std::optional<PictureTurn> picture_turn() const override;
    QImage resampled_image(const QImage &image) const override;
    image_transform::PointMap point_map(QSize old_size, QSize new_size) const override;
    image_transform::AngleRule angle_rule() const override;

private:
    double angle_;
};

class FlipProjectCommand : public ImageOrientationCommand
{
public:
    // "horizontal" mirrors left to right, any other mode top to bottom.
    FlipProjectCommand(const ItemCommandTarget &target, const QString &mode);

    const QString &mode() const { return mode_; }

protected:
    std::optional<image_transform::PixelPermutation> permutation() const override;
    std::optional<PictureTurn> picture_turn() const override;
    image_transform::PointMap point_map(QSize old_size, QSize new_size) const override;
    image_transform::AngleRule angle_rule() const override;

private:
    bool horizontal() const;

    QString mode_;
};

// Keeps the part of the image inside the rectangle (scene coordinates, that is image pixels).
// The rectangle is first limited to the image, and records are shifted by the corner of what
// is kept, so they stay on the same pixels. The marks that show nothing inside the kept part
// go in the same entry, as the confirmation announces (their ids leave the ZPSO boxes' links).
// The entry keeps copies of the records and what the crop cut off, so that its undo brings back
// the whole image and every mark; the scene is rebuilt both ways. A rectangle that keeps nothing
// of the image is refused.
class CropCommand : public WholeImageCommand
{
public:
    CropCommand(const ItemCommandTarget &target, const QRectF &rect);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;
    qsizetype kept_image_bytes() const override { return margins_.bytes(); }

    const QRectF &rect() const { return rect_; }
    const AnnotationList &captured_records() const { return captured_records_; }

private:
    QRectF rect_;
    image_transform::CropMargins margins_;
    AnnotationList captured_records_;
};
