#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;
class QWidget;

// The rectangle the annotation canvas scrolls over. With a photo it is the photo's, united with
// whatever lies outside it (marks, the plan overlay); without one it is the area the canvas
// showed when the scene lost its photo, grown the same way. A canvas without a size yet then
// (a window restored on the annotation tab is built before it is shown) gets a default area
// until its first usable size, whose area replaces it. `fit` sets it anew; between two
// gestures on the canvas it only grows, and during a gesture it never changes: a rectangle that
// moved under a drag would move the view, and the dragged point with it. Interface thread only.
class AnnotationSceneBounds : public QObject
{
public:
    struct Target
    {
        QGraphicsScene *scene = nullptr;
        QGraphicsView *canvas = nullptr;
        const QGraphicsItem *photo = nullptr;
    };
    // The area given to a scene without photo while the canvas has no usable size yet.
    static constexpr QSizeF DEFAULT_EMPTY_AREA { 1600.0, 1000.0 };
    // Below this viewport side the canvas is not laid out yet.
    static constexpr int MIN_VIEWPORT_SIDE = 200;
    // Around the marks of a scene without photo, as the canvas always had.
    static constexpr double EMPTY_SCENE_MARGIN = 50.0;

    // `target` is asked on every call: the scene, the canvas and the photo may change or go.
    explicit AnnotationSceneBounds(std::function<Target()> target, QObject *parent = nullptr);

    // The rectangle as it should be now; the scene keeps its own when nothing is drawn.
    void fit();
    // The same, but never smaller than the rectangle already set, and never moving the view:
    // what the canvas shows stays where it is. Nothing during a gesture.
    void grow();
    bool gesture_active() const { return gesture_active_; }

    // The union of the scene bounds of every item but `except`, leaving out what is not
    // finite or lies beyond SCENE_COORDINATE_LIMIT (a corrupt record must not turn the canvas
    // into an endless plane); empty when nothing is left.
    static QRectF drawn_bounds(QGraphicsScene *scene, const QGraphicsItem *except);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QRectF> wanted_rect(const Target &target);
    void watch(QGraphicsView *canvas);

    std::function<Target()> target_;
    // Taken once a scene has no photo; forgotten when a photo is shown again.
    std::optional<QRectF> empty_area_;
    // The scene has no photo and the canvas had no usable size at the last fit.
    bool area_awaited_ = false;
    bool gesture_active_ = false;
    QPointer<QWidget> watched_viewport_;
};
