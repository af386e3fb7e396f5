// Cost of a switch from the plan tab to the annotation tab on a busy project: a 60-megapixel
// photo (9500 x 6300, loaded through the real new-project flow), 500 marks of mixed kinds and
// one plan (a dozen walls, a door, a room), in a real main window on the offscreen platform.
// The switch is timed from the click on the tab to the first full frame of the canvas (the
// fade ended), against one repaint of the same canvas in the same run.

#include "window_bench.h"

#include "editor/canvas_view.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/record.h"
#include "shell/tab_transition_animation.h"
#include "shell/ui_manager.h"

#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QTabBar>

#include <cstdio>
#include <random>

namespace {

constexpr int PHOTO_WIDTH = 9500;
constexpr int PHOTO_HEIGHT = 6300;
constexpr int MARK_COUNT = 500;
constexpr int RUNS = 9;

Json point(double x, double y)
{
    return Json::array({ x, y });
}

std::string new_id()
{
    return new_record_id().toStdString();
}

// Samples and probes with their arrows, texts, lead letters and zones, spread over the photo.
AnnotationList make_marks()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x_of(200.0, PHOTO_WIDTH - 400.0);
    std::uniform_real_distribution<double> y_of(200.0, PHOTO_HEIGHT - 400.0);
    AnnotationList marks;
    for (int i = 0; i < MARK_COUNT; ++i) {
        const double x = x_of(random);
        const double y = y_of(random);
        Json fields { { "id", new_id() } };
        const char *kind = "annotation";
        switch (i % 5) {
        case 0:
        case 1:
            fields["probe_type"] = "prelevement";
            fields["number"] = std::to_string(i + 1);
            fields["start_pos"] = point(x, y);
            fields["end_pos"] = point(x + 150, y + 90);
            fields["end_positions"] = Json::array({ point(x + 150, y + 90) });
            fields["box_size"] = 60;
            break;
        case 2:
            fields["probe_type"] = "sv";
            fields["number"] = std::to_string(i + 1);
            fields["start_pos"] = point(x, y);
            fields["end_positions"] = Json::array({ point(x + 200, y - 80), point(x + 220, y + 60) });
            fields["end_pos"] = point(x + 200, y - 80);
            fields["box_size"] = 60;
            break;
        case 3:
            kind = "text";
            fields["position"] = point(x, y);
            fields["text"] = "Plafond " + std::to_string(i);
            fields["font_size"] = 48;
            break;
        default:
            kind = "zone";
            fields["points"]
                = Json::array({ point(x, y), point(x + 300, y), point(x + 300, y + 200), point(x, y + 200) });
            fields["name"] = "Zone " + std::to_string(i);
            break;
        }
        marks.push_back(make_annotation_record(kind, fields));
    }
    return marks;
}

// The plan traced over the photo, which the plan tab centres on its 4000-unit sheet.
PlanObjectList make_plan()
{
    PlanObjectList plan;
    const QPointF origin(-2750, -1150);
    const auto add_wall = [&](QPointF a, QPointF b) {
        auto wall = std::make_shared<WallModel>();
        wall->id = new_record_id();
        wall->p1 = origin + a;
        wall->p2 = origin + b;
        plan.push_back(wall);
    };
    for (int i = 0; i < 4; ++i) {
        const double inset = 400.0 * i;
        add_wall({ 500 + inset, 500 + inset }, { 9000 - inset, 500 + inset });
        add_wall({ 9000 - inset, 500 + inset }, { 9000 - inset, 5800 - inset });
        add_wall({ 500 + inset, 5800 - inset }, { 500 + inset, 500 + inset });
    }
    auto room = std::make_shared<RoomModel>();
    room->id = new_record_id();
    room->points = { origin + QPointF(600, 600), origin + QPointF(3000, 600), origin + QPointF(3000, 2500),
        origin + QPointF(600, 2500) };
    plan.push_back(room);
    auto door = std::make_shared<DoorModel>();
    door->id = new_record_id();
    door->x = origin.x() + 2000;
    door->y = origin.y() + 500;
    plan.push_back(door);
    return plan;
}

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);
    const QString photo = bench.write_photo(QStringLiteral("photo.jpg"), PHOTO_WIDTH, PHOTO_HEIGHT);
    if (photo.isEmpty() || !bench.new_project_on(photo)) {
        std::fprintf(stderr, "the photo was not shown\n");
        return 1;
    }
    MainWindow &window = *bench.window;
    AppContext &context = bench.context();
    ProjectManager &pm = *context.project_manager;
    pm.set_annotations(make_marks());
    pm.set_plan_objects(make_plan());
    pm.set_work_is_saved(true);

    QGraphicsView *canvas = window.canvas_view;
    UIManager &ui = *context.ui_manager;
    const auto end_the_fade = [&] {
        if (ui.transition_animator && ui.transition_animator->current_animation)
            ui.transition_animator->current_animation->setCurrentTime(TabTransitionAnimation::FADE_DURATION);
    };
    // A first visit of both tabs, as after an opening.
    window.tab_bar->setCurrentIndex(1);
    end_the_fade();
    canvas->viewport()->repaint();
    QCoreApplication::processEvents();

    std::vector<double> switches;
    std::vector<double> repaints;
    for (int run = 0; run < RUNS; ++run) {
        window.tab_bar->setCurrentIndex(0);
        end_the_fade();
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        window.tab_bar->setCurrentIndex(1);
        end_the_fade();
        canvas->viewport()->repaint();
        switches.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();

        timer.start();
        canvas->viewport()->repaint();
        repaints.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }

    const double switch_ms = WindowBench::median(switches);
    const double repaint_ms = WindowBench::median(repaints);
    std::printf("photo: %d x %d px, marks: %d, plan records: %zu, canvas: %d x %d px\n", PHOTO_WIDTH, PHOTO_HEIGHT,
        MARK_COUNT, pm.plan_objects().size(), canvas->viewport()->width(), canvas->viewport()->height());
    std::printf("tab_switch_plan_to_annotation: %.1f ms\n", switch_ms);
    std::printf("annotation_canvas_repaint: %.1f ms\n", repaint_ms);
    std::printf("ratio tab_switch_vs_repaint: %.2f (goal <= 3)\n", switch_ms / std::max(repaint_ms, 1e-3));
    return 0;
}
