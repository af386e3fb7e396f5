#pragma once

#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>

class QGraphicsItem;

// The settled marks of the annotation canvas as one picture of the viewport (device pixels, at
// the view's transform), so that a frame of thousands of unchanged marks costs one copy instead
// of a paint of every item. The items stay in the scene for hit tests, selection, commands and
// export; only the canvas that owns the layer shows it, every other view or render draws the
// items. Any change in the scene drops the picture (the scene reports every update of an item:
// a record edit, a move, an arrival or removal, the depth, the selection, the visibility, an
// effect), and it serves only the transform, size and pixel ratio it was drawn at.
//
// Pictures dropped twice in a row before they ever served mean the scene is changing frame
// after frame (a flash, a zoom by the wheel; a single one is common: texts lay themselves out
// at their first paint): the canvas then paints its items as usual until a frame serves or
// finds the scene as the previous one left it.
//
// A zoom step keeps the picture as it is: until the zoom settles the canvas shows it scaled
// (stand_in_for), while the picture for the new zoom is drawn a few marks at a time between
// frames (draw_next_marks), which then takes its place. Interface thread only.
class CanvasMarksLayer : public QObject
{
    Q_OBJECT

public:
    // Listens to the scene's changes. Qt then hands the scene's updates to its views through
    // the same signal rather than directly (its older path), at no cost measured for drags of
    // thousands of marks.
    explicit CanvasMarksLayer(QGraphicsScene *scene, QObject *parent = nullptr);

    // The scene whose marks the layer shows; null once it is gone.
    QGraphicsScene *scene() const { return scene_; }

    // The picture drawn for this transform, size and ratio, or null.
    const QImage *picture_for(const QTransform &transform, const QSize &size, qreal ratio);
    // Whether a frame that finds no picture should draw one: not while the scene keeps changing.
    bool worth_drawing() const { return unserved_drops_ < CHANGING_AFTER_DROPS; }
    void keep(QImage picture, const QTransform &transform, const QSize &size);
    // Forgets the picture, and the one being drawn: the marks look otherwise, or the canvas
    // restyled.
    void drop();

    // The picture drawn for another zoom, and where its pixels go at `transform` (a scale and a
    // shift); none when the scene changed since, or the viewport's size or ratio did, or the
    // view turned.
    struct StandIn
    {
        const QImage *picture = nullptr;
        QTransform placed;
    };
    std::optional<StandIn> stand_in_for(const QTransform &transform, const QSize &size, qreal ratio) const;
    // Draws further marks on the picture for this transform, size and ratio (a new one when the
    // one begun was for others) until `budget_ms` is spent, at least one: of the `count` marks
    // the view shows, lowest first, `draw_mark` paints the one of the index given. True once
    // all are drawn: the picture is kept then, in place of the one before; false while a mark
    // is left. A change of the scene forgets what was drawn.
    bool draw_next_marks(const QTransform &transform, const QSize &size, qreal ratio, double budget_ms, int count,
        const std::function<void(QImage &, int)> &draw_mark);
    // A frame painted the items as usual.
    void note_plain_frame();

    // The items the canvas paints under the layer (the photo and the plan overlay, lowest first)
    // when the scene holds only those and settled marks; none while anything is selected (what
    // the user edits is drawn live), or when any other item (a tool's preview, a guide) is shown.
    static std::optional<QList<QGraphicsItem *>> settled_underlay(QGraphicsScene &scene);
    // Whether the item belongs to a mark (the mark itself or one of its parts).
    static bool in_mark(const QGraphicsItem *item);

private:
    void scene_changed();

    QPointer<QGraphicsScene> scene_;
    QImage picture_;
    QTransform transform_;
    QSize size_;
    bool served_ = false;
    // The picture being drawn a few marks at a time, for next_transform_ and next_size_, and
    // the index of the next mark to draw on it.
    QImage next_;
    QTransform next_transform_;
    QSize next_size_;
    int next_mark_ = 0;
    static constexpr int CHANGING_AFTER_DROPS = 2;
    int unserved_drops_ = 0;
    bool changed_since_frame_ = false;
};
