// The annotation canvas of a real main window (offscreen platform) with many marks on a large
// photo: a 9600 x 6250 (60 MP) photo-like JPEG opened as a new project, then 3000 marks of every
// kind (samples, SV and SD probes linked to samples, ZPSO boxes, texts, lead letters, shapes,
// logos, highlights, zones) given to the project and shown by the view manager's rebuild through
// the item factory, at the sizes the tools give them on such a photo.
//
// Measured in one run: full repaints of the canvas at fit and at 100 % with the marks and with
// the marks hidden (the photo alone), taking turns so that a busy machine disturbs both alike;
// then drags of all 3000 marks with the edit tool (pointer events on the canvas), their commit
// at the release, their undo and redo through the window's history. A commit and an undo are
// weighed against the repaint that shows them: the 3000 marks are selected then, so the canvas
// paints each of them, where the frames above show settled marks from one picture.
//
// Zoom steps: fresh items at 100 % (as the scene's rebuild makes them), settled, then one wheel
// step about the canvas's centre; the first frame after it is weighed against a settled frame
// at the new zoom once the marks show their exact pictures again. The same scale reached by
// the view's own scaling, which is no zoom step, shows what drawing every mark anew costs.
//
// One mark among the 3000 deleted with the tab's delete, with the events that follow it (the
// scene's report of the change and the window's frame that shows it), weighed against a settled
// frame of the same canvas; the delete is undone between rounds.
//
// Large edits: 5000 samples selected and deleted with the tab's delete, then the delete undone,
// and the asbestos results applied to 1000 samples held in groups of ten, each command with the
// scene's update weighed against one settled repaint of the same scene.

#include "bench_marks.h"
#include "window_bench.h"

#include "annotator/annotator_tab.h"
#include "annotator/annotator_tab_event_handler.h"
#include "annotator/commands/amiante_results_command.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/zoom_settling.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/project_manager.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int PHOTO_WIDTH = 9600;
constexpr int PHOTO_HEIGHT = 6250;
constexpr int MARK_COUNT = 3000;
constexpr int ROUNDS = 5;
constexpr int FRAMES_PER_ROUND = 4;
constexpr int DRAGS = 5;
constexpr QSize WINDOW_SIZE(1920, 1200);
constexpr double FRAME_BUDGET_MS = 16.0;

// What the tools give marks on a photo of this size (1.5 % of its shorter side for boxes).
constexpr int BOX_SIZE = 94;

AnnotationList make_marks()
{
    return make_bench_marks(MARK_COUNT, QSizeF(PHOTO_WIDTH, PHOTO_HEIGHT));
}

struct Canvas
{
    InteractiveGraphicsView &view;
    QRectF photo;

    void fit() { view.fitInView(photo, Qt::KeepAspectRatio); }
    void actual_size()
    {
        view.resetTransform();
        view.centerOn(photo.center());
    }
    double repaint_ms()
    {
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        return timer.nsecsElapsed() / 1e6;
    }
    // A left-button event at a scene point, as the user's mouse gives it to the viewport.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPointF local = view.mapFromScene(at);
        QMouseEvent event(type, local, view.viewport()->mapToGlobal(local), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
};

void set_marks_visible(QGraphicsScene &scene, bool visible)
{
    for (QGraphicsItem *item : scene.items()) {
        if (!item->parentItem() && annotation_item_of(item))
            item->setVisible(visible);
    }
}

struct FramePair
{
    std::vector<double> photo;
    std::vector<double> marks;
};

// Rounds of frames with the marks hidden, then shown. After each switch the events run (the
// scene brings its index up to date, as it does between the user's frames) and a first frame
// fills what the canvas keeps between frames; neither is counted.
FramePair frames(Canvas &canvas, QGraphicsScene &scene)
{
    FramePair times;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const bool shown : { false, true }) {
            set_marks_visible(scene, shown);
            QCoreApplication::processEvents();
            canvas.repaint_ms();
            for (int frame = 0; frame < FRAMES_PER_ROUND; ++frame)
                (shown ? times.marks : times.photo).push_back(canvas.repaint_ms());
        }
    }
    return times;
}

double ms_since(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

constexpr int ZOOM_ROUNDS = 3;

void send_wheel_step(InteractiveGraphicsView &view, bool in)
{
    const QPointF centre = QRectF(view.viewport()->rect()).center();
    QWheelEvent event(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, in ? 120 : -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &event);
}

// Runs the events until the canvas's marks show their exact pictures again.
bool wait_for_settled_zoom(InteractiveGraphicsView &view)
{
    return WindowBench::wait_until([&] { return view.zoom_settling().steady(); });
}

enum class Zoom { StepIn, StepOut, Rescale };

struct ZoomSteps
{
    std::vector<double> first;
    std::vector<double> settled;
    std::vector<double> settling;
};

// Steps in or out from 100 %, or the view rescaled, with items never drawn at the new scale;
// `prepare` runs on the fresh items first (a selection).
ZoomSteps zoom_steps(Canvas &canvas, ViewManager &views, Zoom zoom, const std::function<void()> &prepare = {})
{
    ZoomSteps steps;
    for (int round = 0; round < ZOOM_ROUNDS; ++round) {
        views.rebuild_scene_from_models();
        canvas.actual_size();
        if (prepare)
            prepare();
        QCoreApplication::processEvents();
        canvas.repaint_ms();
        wait_for_settled_zoom(canvas.view);
        canvas.repaint_ms();
        canvas.repaint_ms();

        QElapsedTimer settling;
        settling.start();
        if (zoom == Zoom::Rescale)
            canvas.view.scale(ViewportController::ZOOM_IN_FACTOR, ViewportController::ZOOM_IN_FACTOR);
        else
            send_wheel_step(canvas.view, zoom == Zoom::StepIn);
        steps.first.push_back(canvas.repaint_ms());
        if (!wait_for_settled_zoom(canvas.view))
            std::fprintf(stderr, "the zoom did not settle within a minute\n");
        steps.settling.push_back(ms_since(settling));
        canvas.repaint_ms();
        for (int frame = 0; frame < FRAMES_PER_ROUND; ++frame)
            steps.settled.push_back(canvas.repaint_ms());
    }
    return steps;
}

constexpr int DELETED_SAMPLES = 5000;
constexpr int GROUPED_SAMPLES = 1000;
constexpr int SAMPLES_PER_GROUP = 10;
constexpr int LARGE_ROUNDS = 3;

std::shared_ptr<AnnotationModel> bench_sample(int number, std::mt19937 &random)
{
    std::uniform_real_distribution<> x(300.0, PHOTO_WIDTH - 300.0);
    std::uniform_real_distribution<> y(300.0, PHOTO_HEIGHT - 300.0);
    auto sample = std::make_shared<AnnotationModel>();
    sample->id = new_record_id();
    sample->probe_type = QStringLiteral("prelevement");
    sample->number = QString::number(number);
    sample->start_pos = QPointF(x(random), y(random));
    sample->end_pos = sample->start_pos + QPointF(160, 120);
    sample->end_positions = { sample->end_pos };
    sample->box_size = BOX_SIZE;
    return sample;
}

// A settled repaint of the scene as it stands: the events run, a first frame fills what the
// canvas keeps, then the median of a few.
double settled_repaint_ms(Canvas &canvas)
{
    QCoreApplication::processEvents();
    canvas.repaint_ms();
    std::vector<double> frames;
    for (int frame = 0; frame < FRAMES_PER_ROUND; ++frame)
        frames.push_back(canvas.repaint_ms());
    return WindowBench::median(frames);
}

struct LargeEdits
{
    bool ok = false;
    double repaint_ms = 0;
    double delete_ms = 0;
    double undo_ms = 0;
    double results_repaint_ms = 0;
    double results_ms = 0;
};

// 5000 samples at fit, all selected and deleted with the tab's delete ("Oui" to its question),
// then the delete undone: each weighed against a settled repaint of the same 5000 samples. Then
// the asbestos results of 1000 samples held in groups of ten, against a repaint of that scene.
LargeEdits large_edits(WindowBench &bench, Canvas &canvas)
{
    LargeEdits large;
    AppContext &context = bench.context();
    QGraphicsScene &scene = *context.scene;
    ProjectManager &project = *context.project_manager;
    AnnotatorTab &tab = *bench.window->annotator_tab_widget;
    UnifiedHistoryManager &history = *context.unified_history_manager;
    std::mt19937 random(5);
    AnnotationList samples;
    for (int i = 0; i < DELETED_SAMPLES; ++i)
        samples.push_back(bench_sample(i + 1, random));
    project.set_annotations(samples);
    context.view_manager->rebuild_scene_from_models();
    canvas.fit();
    std::vector<double> repaints, deletes, undos;
    for (int round = 0; round < LARGE_ROUNDS; ++round) {
        scene.clearSelection();
        repaints.push_back(settled_repaint_ms(canvas));
        tab.select_all_items();
        QCoreApplication::processEvents();
        bench.boxes.answer(QStringLiteral("Oui"));
        QElapsedTimer timer;
        timer.start();
        tab.event_handler->delete_selected_items();
        deletes.push_back(ms_since(timer));
        if (!project.annotations().empty()) {
            std::fprintf(stderr, "the 5000 samples were not deleted\n");
            return large;
        }
        QCoreApplication::processEvents();
        timer.start();
        bench.window->unified_undo();
        undos.push_back(ms_since(timer));
        if (project.annotations().size() != std::size_t(DELETED_SAMPLES)) {
            std::fprintf(stderr, "the undo did not bring the 5000 samples back\n");
            return large;
        }
    }
    large.repaint_ms = WindowBench::median(repaints);
    large.delete_ms = WindowBench::median(deletes);
    large.undo_ms = WindowBench::median(undos);
    std::printf("frame_5000_samples_zoom_fit: %.2f ms\n", large.repaint_ms);
    std::printf("delete_5000_samples: %.2f ms\n", large.delete_ms);
    std::printf("undo_delete_5000_samples: %.2f ms\n", large.undo_ms);

    AnnotationList groups;
    for (int g = 0; g < GROUPED_SAMPLES / SAMPLES_PER_GROUP; ++g) {
        MemberList members;
        for (int i = 0; i < SAMPLES_PER_GROUP; ++i)
            members.push_back(bench_sample(g * SAMPLES_PER_GROUP + i + 1, random));
        groups.push_back(GroupModel::from_members(std::move(members)));
    }
    history.clear();
    project.set_annotations(groups);
    context.view_manager->rebuild_scene_from_models();
    large.results_repaint_ms = settled_repaint_ms(canvas);
    std::vector<double> results;
    for (int round = 0; round < LARGE_ROUNDS; ++round) {
        // Every sample takes the other result each round, as the results dialog gives them.
        QList<QGraphicsItem *> items;
        std::vector<PropertyChanges> changes;
        const bool positive = round % 2 == 0;
        for (const auto &sample : held_samples_and_probes(project.annotations())) {
            items << tab.find_item_by_model_id(sample->id);
            changes.push_back(PropertyChanges {
                { "result", positive ? "Positif" : "Négatif" }, { "color_hex", positive ? "#FF0000" : "#22c55e" } });
        }
        QElapsedTimer timer;
        timer.start();
        context.unified_history_service_annotator->execute(
            std::make_unique<AmianteResultsCommand>(&context, items, std::move(changes)));
        results.push_back(ms_since(timer));
        QCoreApplication::processEvents();
    }
    large.results_ms = WindowBench::median(results);
    std::printf("frame_1000_grouped_samples_zoom_fit: %.2f ms\n", large.results_repaint_ms);
    std::printf("results_1000_grouped_samples: %.2f ms\n", large.results_ms);
    large.ok = true;
    return large;
}

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);
    bench.window->resize(WINDOW_SIZE);
    bench.window->tab_bar->setCurrentIndex(1);
    const QString path = bench.write_photo(QStringLiteral("photo.jpg"), PHOTO_WIDTH, PHOTO_HEIGHT);
    if (path.isEmpty() || !bench.new_project_on(path)) {
        std::fprintf(stderr, "cannot open the photo as a new project\n");
        return 1;
    }
    AppContext &context = bench.context();
    QGraphicsScene &scene = *context.scene;
    InteractiveGraphicsView &view = *bench.window->canvas_view;
    WindowBench::wait_until(
        [&] { return view.window()->windowHandle() && view.window()->windowHandle()->isExposed(); });
    Canvas canvas { view, context.background_image_item.get()->sceneBoundingRect() };

    context.project_manager->set_annotations(make_marks());
    context.view_manager->rebuild_scene_from_models();
    QCoreApplication::processEvents();
    int shown_marks = 0;
    for (QGraphicsItem *item : scene.items())
        shown_marks += !item->parentItem() && annotation_item_of(item) ? 1 : 0;
    if (shown_marks != MARK_COUNT) {
        std::fprintf(stderr, "%d marks shown of %d\n", shown_marks, MARK_COUNT);
        return 1;
    }

    std::printf("photo: %d x %d px, %d marks of nine kinds, canvas %d x %d px\n", PHOTO_WIDTH, PHOTO_HEIGHT, MARK_COUNT,
        view.viewport()->width(), view.viewport()->height());

    canvas.fit();
    QElapsedTimer first;
    first.start();
    view.viewport()->repaint();
    const double first_fit_ms = ms_since(first);
    const FramePair at_fit = frames(canvas, scene);
    canvas.actual_size();
    first.start();
    view.viewport()->repaint();
    const double first_full_ms = ms_since(first);
    const FramePair at_full = frames(canvas, scene);

    const double photo_fit = WindowBench::median(at_fit.photo);
    const double marks_fit = WindowBench::median(at_fit.marks);
    const double photo_full = WindowBench::median(at_full.photo);
    const double marks_full = WindowBench::median(at_full.marks);
    std::printf("frame_background_only_zoom_fit: %.2f ms\n", photo_fit);
    std::printf("frame_canvas_items_zoom_fit: %.2f ms\n", marks_fit);
    std::printf("frame_canvas_items_zoom_fit_first_after_zoom: %.2f ms\n", first_fit_ms);
    std::printf("frame_background_only_zoom_100: %.2f ms\n", photo_full);
    std::printf("frame_canvas_items_zoom_100: %.2f ms (goal < %.0f ms)\n", marks_full, FRAME_BUDGET_MS);
    std::printf("frame_canvas_items_zoom_100_first_after_zoom: %.2f ms\n", first_full_ms);

    ViewManager &views = *context.view_manager;
    const ZoomSteps step_in = zoom_steps(canvas, views, Zoom::StepIn);
    const ZoomSteps step_out = zoom_steps(canvas, views, Zoom::StepOut);
    const ZoomSteps rescaled = zoom_steps(canvas, views, Zoom::Rescale);
    const double step_in_first = WindowBench::median(step_in.first);
    const double step_in_settled = WindowBench::median(step_in.settled);
    const double step_out_first = WindowBench::median(step_out.first);
    const double step_out_settled = WindowBench::median(step_out.settled);
    std::printf("frame_zoom_step_in_from_100_first_3000: %.2f ms\n", step_in_first);
    std::printf("frame_zoom_step_in_from_100_settled_3000: %.2f ms\n", step_in_settled);
    std::printf("zoom_step_in_from_100_until_settled_3000: %.0f ms\n", WindowBench::median(step_in.settling));
    std::printf("frame_zoom_step_out_from_100_first_3000: %.2f ms\n", step_out_first);
    std::printf("frame_zoom_step_out_from_100_settled_3000: %.2f ms\n", step_out_settled);
    std::printf("zoom_step_out_from_100_until_settled_3000: %.0f ms\n", WindowBench::median(step_out.settling));
    std::printf("frame_rescaled_from_100_first_every_mark_drawn_3000: %.2f ms\n", WindowBench::median(rescaled.first));

    // The same step out with every mark selected, and the selection itself at fit.
    AnnotatorTab &tab = *bench.window->annotator_tab_widget;
    const ZoomSteps selected_out = zoom_steps(canvas, views, Zoom::StepOut, [&tab] { tab.select_all_items(); });
    const double selected_first = WindowBench::median(selected_out.first);
    const double selected_settled = WindowBench::median(selected_out.settled);
    std::printf("frame_zoom_step_out_selected_first_3000: %.2f ms\n", selected_first);
    std::printf("frame_zoom_step_out_selected_settled_3000: %.2f ms\n", selected_settled);
    std::printf("zoom_step_out_selected_until_settled_3000: %.0f ms\n", WindowBench::median(selected_out.settling));

    views.rebuild_scene_from_models();
    canvas.fit();
    std::vector<double> selects, deselects, selected_frames;
    for (int round = 0; round < ROUNDS; ++round) {
        settled_repaint_ms(canvas);
        QElapsedTimer timer;
        timer.start();
        tab.select_all_items();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        selects.push_back(ms_since(timer));
        selected_frames.push_back(settled_repaint_ms(canvas));
        timer.start();
        scene.clearSelection();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        deselects.push_back(ms_since(timer));
    }
    const double select_ms = WindowBench::median(selects);
    const double selected_frame_ms = WindowBench::median(selected_frames);
    std::printf("select_all_3000_shown: %.2f ms\n", select_ms);
    std::printf("deselect_all_3000_shown: %.2f ms\n", WindowBench::median(deselects));
    std::printf("frame_3000_selected_zoom_fit: %.2f ms\n", selected_frame_ms);

    // Drags of every mark at fit: the pointer takes a shape by its body and moves it.
    canvas.fit();
    bench.window->annotator_tab_widget->select_all_items();
    QCoreApplication::processEvents();
    const QGraphicsItem *handle = nullptr;
    for (QGraphicsItem *item : scene.selectedItems()) {
        const auto *mark = annotation_item_of(item);
        if (mark && mark->model()->kind() == AnnotationKind::Shape) {
            handle = item;
            break;
        }
    }
    if (scene.selectedItems().size() != MARK_COUNT || !handle) {
        std::fprintf(stderr, "the marks could not be selected\n");
        return 1;
    }
    UnifiedHistoryManager &history = *context.unified_history_manager;
    std::vector<double> presses, moves, commits, undos, redos, shown_moves;
    // Fewer drags when each takes seconds, so the run stays well under a minute.
    QElapsedTimer dragging;
    dragging.start();
    for (int drag = 0; drag < DRAGS && (drag == 0 || dragging.elapsed() < 15000); ++drag) {
        const QPointF from = handle->scenePos();
        const QPointF to = from + QPointF(240, 160);
        const int entries = history.undo_count();
        QElapsedTimer timer;
        timer.start();
        canvas.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        presses.push_back(ms_since(timer));
        for (int step = 1; step <= 4; ++step) {
            timer.start();
            canvas.send(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, Qt::LeftButton);
            moves.push_back(ms_since(timer));
            QCoreApplication::processEvents();
        }
        timer.start();
        canvas.send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        commits.push_back(ms_since(timer));
        if (history.undo_count() != entries + 1) {
            std::fprintf(stderr, "the drag made no history entry\n");
            return 1;
        }
        QCoreApplication::processEvents();
        shown_moves.push_back(canvas.repaint_ms());

        timer.start();
        bench.window->unified_undo();
        undos.push_back(ms_since(timer));
        QCoreApplication::processEvents();
        shown_moves.push_back(canvas.repaint_ms());
        if (handle->scenePos() != from) {
            std::fprintf(stderr, "the undo did not put the marks back\n");
            return 1;
        }

        timer.start();
        bench.window->unified_redo();
        redos.push_back(ms_since(timer));
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        bench.window->unified_undo();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
    const double commit_ms = WindowBench::median(commits);
    const double undo_ms = WindowBench::median(undos);
    std::printf("move_press_3000: %.2f ms\n", WindowBench::median(presses));
    std::printf("move_pointer_step_3000: %.2f ms\n", WindowBench::median(moves));
    std::printf("move_commit_3000: %.2f ms\n", commit_ms);
    std::printf("move_undo_3000: %.2f ms\n", undo_ms);
    std::printf("move_redo_3000: %.2f ms\n", WindowBench::median(redos));
    const double shown_move_ms = WindowBench::median(shown_moves);
    std::printf("frame_after_move_3000_selected_zoom_fit: %.2f ms\n", shown_move_ms);
    std::printf("move_commit_3000_per_settled_frame: %.2f, move_undo_3000_per_settled_frame: %.2f\n",
        commit_ms / marks_fit, undo_ms / marks_fit);

    // One mark deleted at a time, as the user deletes one.
    std::vector<double> single_calls, single_deletes, single_frames;
    canvas.fit();
    for (int round = 0; round < ROUNDS; ++round) {
        scene.clearSelection();
        single_frames.push_back(settled_repaint_ms(canvas));
        const auto &marks = context.project_manager->annotations();
        QGraphicsItem *mark = tab.find_item_by_model_id(marks[std::size_t(round) * marks.size() / ROUNDS]->record_id());
        if (!mark) {
            std::fprintf(stderr, "no item for the mark to delete\n");
            return 1;
        }
        mark->setSelected(true);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        tab.delete_selected_items();
        single_calls.push_back(ms_since(timer));
        // The scene reports the change and the window paints it in these events.
        QCoreApplication::processEvents();
        single_deletes.push_back(ms_since(timer));
        if (context.project_manager->annotations().size() != std::size_t(MARK_COUNT - 1)) {
            std::fprintf(stderr, "the mark was not deleted\n");
            return 1;
        }
        bench.window->unified_undo();
        QCoreApplication::processEvents();
    }
    const double single_delete_ms = WindowBench::median(single_deletes);
    const double single_frame_ms = WindowBench::median(single_frames);
    std::printf("delete_one_of_3000_call: %.2f ms\n", WindowBench::median(single_calls));
    std::printf("delete_one_of_3000_shown: %.2f ms\n", single_delete_ms);
    std::printf("frame_3000_zoom_fit_before_delete: %.2f ms\n", single_frame_ms);

    const LargeEdits large = large_edits(bench, canvas);
    if (!large.ok)
        return 1;

    std::printf("ratio canvas_items_vs_background: %.2f (goal <= 2.0)\n", marks_fit / photo_fit);
    std::printf("ratio canvas_frame_100_vs_16ms: %.2f (goal <= 1.0)\n", marks_full / FRAME_BUDGET_MS);
    std::printf("ratio zoom_step_frame_vs_settled_3000: %.2f (goal <= 3)\n", step_in_first / step_in_settled);
    std::printf("ratio zoom_step_out_frame_vs_settled_3000: %.2f (goal <= 3)\n", step_out_first / step_out_settled);
    std::printf("ratio zoom_step_selected_3000_vs_settled: %.2f (goal <= 3)\n", selected_first / selected_settled);
    std::printf("ratio select_all_3000_vs_repaint: %.2f (goal <= 3)\n", select_ms / selected_frame_ms);
    std::printf("ratio move_commit_3000_vs_repaint: %.2f (goal <= 2.0)\n", commit_ms / shown_move_ms);
    std::printf("ratio move_undo_3000_vs_repaint: %.2f (goal <= 2.0)\n", undo_ms / shown_move_ms);
    std::printf("ratio delete_one_of_3000_vs_repaint: %.2f (goal <= 3)\n", single_delete_ms / single_frame_ms);
    std::printf("ratio delete_5000_vs_repaint: %.2f (goal <= 3)\n", large.delete_ms / large.repaint_ms);
    std::printf("ratio undo_delete_5000_vs_repaint: %.2f (goal <= 3)\n", large.undo_ms / large.repaint_ms);
    std::printf(
        "ratio results_1000_grouped_vs_repaint: %.2f (goal <= 3)\n", large.results_ms / large.results_repaint_ms);
    return 0;
}
