#pragma once

#include "editor/items/item_picture.h"

#include <QObject>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QTransform>

#include <functional>
#include <vector>

class QGraphicsView;

// How a canvas follows its zoom steps. While steps come, and for SETTLE_MS after the last one,
// its frames show the marks as drawn at the scale before, scaled, so that a step costs a few
// copies instead of a drawing and a blur of every mark. Then the exact drawings are made, a
// slice of REFINE_BUDGET_MS at a time with the user's events in between, until none is left:
// the canvas is steady again. The canvas's own refiner makes them off screen when it can (its
// picture of all marks, CanvasMarksLayer, drawn anew a few marks at a time); otherwise frames
// follow one another over the places that still show stand-ins (ItemPicture::SettlingFrame).
// Interface thread only.
class ZoomSettling : public QObject
{
    Q_OBJECT

public:
    static constexpr int SETTLE_MS = 200;
    static constexpr double REFINE_BUDGET_MS = 12.0;
    // The places still showing stand-ins are kept as squares of this side.
    static constexpr int TILE = 64;

    explicit ZoomSettling(QGraphicsView *view);

    // What a refiner's slice achieved.
    enum class Refined { Unable, Partly, Whole };
    // Draws a slice of the exact drawings off screen; Whole once they are all made and shown
    // by the next frame, Unable when it cannot (frames over the stand-ins then).
    void set_refiner(std::function<Refined()> refiner) { refiner_ = std::move(refiner); }

    // How long the frames wait for a further step (SETTLE_MS by default).
    void set_settle_delay_ms(int delay) { settle_timer_.setInterval(delay); }
    // A zoom step was taken.
    void note_step();
    // Waits no longer for further steps: the frames begin to draw exact pictures.
    void settle();
    // Whether the frames show only exact pictures.
    bool steady() const { return phase_ == Phase::Steady; }

    // How long a frame painted now may spend on exact pictures (ItemPicture::SettlingFrame).
    double frame_budget_ms() const { return phase_ == Phase::Refining ? REFINE_BUDGET_MS : 0.0; }
    // A frame painted `painted` (viewport pixels) inside `frame`: where stand-ins are left, and
    // the next frame over them, or the end of the settle when none is.
    void frame_painted(const ItemPicture::SettlingFrame &frame, const QRegion &painted);

private:
    enum class Phase { Steady, Zooming, Refining };

    void refine();
    void mark_all_stale(const QSize &viewport);
    QRegion stale_region() const;

    QGraphicsView *view_;
    std::function<Refined()> refiner_;
    Phase phase_ = Phase::Steady;
    QTimer settle_timer_;
    QTimer refine_timer_;
    // The tiles of the viewport that may still show stand-ins, for the view's transform and
    // viewport size they were painted at; every tile for any other.
    std::vector<bool> stale_tiles_;
    int columns_ = 0;
    int rows_ = 0;
    QTransform stale_transform_;
    QSize stale_size_;
};
