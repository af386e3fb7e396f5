// Frame time of the annotation canvas on a large photo with many marks: a 10000 x 10000
// background and 5000 annotation-sized items painted into a 1920 x 1080 viewport, against the
// same background alone, at three zoom levels. The marks should cost no more than the photo.

#include "annotator/canvas_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int BACKGROUND_SIDE = 10000;
constexpr int ITEM_COUNT = 5000;
constexpr int FRAMES = 21;
constexpr QSize VIEWPORT(1920, 1080);

QPixmap make_background()
{
    QImage image(BACKGROUND_SIDE, BACKGROUND_SIDE, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 190, 170));
    QPainter painter(&image);
    // Some structure, so the photo is not one flat colour.
    std::mt19937 random(7);
    std::uniform_int_distribution<> coord(0, BACKGROUND_SIDE);
    std::uniform_int_distribution<> shade(60, 230);
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(coord(random), coord(random), 800, 500, QColor(shade(random), shade(random), shade(random)));
    }
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

// Marks of about the size the inspector places: sample circles with a number, probe boxes
// with an arrow, texts.
void add_marks(QGraphicsScene &scene, QGraphicsItem::CacheMode cache)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<> coord(100.0, BACKGROUND_SIDE - 200.0);
    const QPen outline(QColor(220, 30, 30), 3);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const QPointF at(coord(random), coord(random));
        switch (i % 4) {
        case 0: {
            auto *circle = scene.addEllipse(0, 0, 40, 40, outline, QColor(255, 255, 255, 200));
            circle->setPos(at);
            break;
        }
        case 1: {
            auto *box = scene.addRect(0, 0, 90, 40, outline, QColor(255, 255, 255, 220));
            box->setPos(at);
            break;
        }
        case 2: {
            auto *arrow = scene.addLine(0, 0, 120, 80, outline);
            arrow->setPos(at);
            break;
        }
        default: {
            auto *label = scene.addSimpleText(QStringLiteral("SV %1").arg(i));
            label->setFont(QFont(QStringLiteral("Sans"), 14, QFont::Bold));
            label->setPos(at);
            break;
        }
        }
    }
    for (QGraphicsItem *item : scene.items()) {
        if (item->type() != QGraphicsPixmapItem::Type)
            item->setCacheMode(cache);
    }
}

struct Level
{
    const char *name;
    double scale; // 0: fit the whole background
};

void set_level(InteractiveGraphicsView &view, double scale)
{
    view.resetTransform();
    if (scale > 0)
        view.scale(scale, scale);
    else
        view.fitInView(QRectF(0, 0, BACKGROUND_SIDE, BACKGROUND_SIDE), Qt::KeepAspectRatio);
    view.centerOn(BACKGROUND_SIDE / 2.0, BACKGROUND_SIDE / 2.0);
    view.viewport()->repaint(); // warm-up (and the item caches)
}

// Median full repaint of each view, the views taking turns frame by frame so that a busy
// machine disturbs them alike.
std::vector<double> median_frames_ms(const std::vector<InteractiveGraphicsView *> &views, double scale)
{
    for (InteractiveGraphicsView *view : views)
        set_level(*view, scale);
    std::vector<std::vector<double>> times(views.size());
    for (int frame = 0; frame < FRAMES; ++frame) {
        for (std::size_t v = 0; v < views.size(); ++v) {
            QElapsedTimer timer;
            timer.start();
            views[v]->viewport()->repaint();
            times[v].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> medians;
    for (std::vector<double> &list : times) {
        std::sort(list.begin(), list.end());
        medians.push_back(list[list.size() / 2]);
    }
    return medians;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QPixmap background = make_background();
    QGraphicsScene photo_only;
    QGraphicsScene with_marks;
    QGraphicsScene with_cached_marks;
    for (QGraphicsScene *scene : { &photo_only, &with_marks, &with_cached_marks }) {
        scene->addPixmap(background)->setZValue(-100);
        scene->setSceneRect(0, 0, BACKGROUND_SIDE, BACKGROUND_SIDE);
    }
    add_marks(with_marks, QGraphicsItem::NoCache);
    add_marks(with_cached_marks, QGraphicsItem::DeviceCoordinateCache);

    InteractiveGraphicsView photo_view(&photo_only, nullptr, nullptr);
    InteractiveGraphicsView marks_view(&with_marks, nullptr, nullptr);
    InteractiveGraphicsView cached_view(&with_cached_marks, nullptr, nullptr);
    const std::vector<InteractiveGraphicsView *> views { &photo_view, &marks_view, &cached_view };
    for (InteractiveGraphicsView *view : views) {
        view->setFrameShape(QFrame::NoFrame);
        view->resize(VIEWPORT);
        view->show();
    }
    // Painting needs exposed windows.
    const auto all_exposed = [&] {
        return std::all_of(views.begin(), views.end(),
            [](QWidget *view) { return view->windowHandle() && view->windowHandle()->isExposed(); });
    };
    for (int i = 0; i < 50 && !all_exposed(); ++i)
        app.processEvents(QEventLoop::AllEvents, 20);
    if (background.isNull() || !all_exposed()) {
        std::fprintf(stderr, "cannot paint: background %s\n", background.isNull() ? "null" : "ok");
        return 1;
    }

    std::printf("scene: background %d x %d, %d items, viewport %d x %d, median of %d frames\n", BACKGROUND_SIDE,
        BACKGROUND_SIDE, ITEM_COUNT, VIEWPORT.width(), VIEWPORT.height(), FRAMES);
    const Level levels[] = { { "fit", 0.0 }, { "50", 0.5 }, { "100", 1.0 } };
    double photo_total = 0;
    double marks_total = 0;
    double cached_total = 0;
    for (const Level &level : levels) {
        const std::vector<double> medians = median_frames_ms(views, level.scale);
        photo_total += medians[0];
        marks_total += medians[1];
        cached_total += medians[2];
        std::printf("frame_background_only_zoom_%s: %.2f ms\n", level.name, medians[0]);
        std::printf("frame_canvas_items_zoom_%s: %.2f ms\n", level.name, medians[1]);
        std::printf("frame_canvas_cached_items_zoom_%s: %.2f ms\n", level.name, medians[2]);
    }
    // Items caching their drawing at device resolution, for comparison (an item-class choice).
    std::printf("cached_items_vs_background: %.2f x\n", cached_total / photo_total);
    std::printf("ratio canvas_items_vs_background: %.2f (goal <= 2.0)\n", marks_total / photo_total);
    return 0;
}
