// Cost of the wall tool's snapping against a frame of the plan view: 2000 walls (500 rooms over
// the whole 80 m plan) with the grid lines, the plan view at 1920 x 1080 and 100 % zoom, a chain
// open. One pointer move reads every wall end once, from the wall list the tool keeps; it must
// stay far under the time of painting the view once. The room tool's outline, whose points snap
// onto the same walls, is measured the same way, and so is reading the walls from the scene,
// which a tool does again after a wall changed.

#include "editor/canvas_view.h"
#include "plan/items/plan_item_factory.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/plan_wall_tool.h"
#include "plan/tools/scene_walls.h"
#include "plan/tools/wall_snapping.h"
#include "project/plan_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ROOM_COLUMNS = 25;
constexpr int ROOM_ROWS = 20;
constexpr double CELL_WIDTH = 160.0;
constexpr double CELL_HEIGHT = 200.0;
// Each room stands inside its cell with this margin, so cells do not share corners.
constexpr double ROOM_MARGIN = 20.0;
constexpr QSize VIEWPORT(1920, 1080);
constexpr int MOVES = 401;
constexpr int FRAMES = 31;

void add_wall(PlanDrawerTab &tab, const QPointF &p1, const QPointF &p2)
{
    auto record = std::make_shared<WallModel>();
    record->id = new_record_id();
    record->p1 = p1;
    record->p2 = p2;
    tab.context->editor_project_manager()->document().insert_plan_object(record);
}

int add_rooms(PlanDrawerTab &tab)
{
    int walls = 0;
    for (int row = 0; row < ROOM_ROWS; ++row) {
        for (int column = 0; column < ROOM_COLUMNS; ++column) {
            const QPointF top_left(column * CELL_WIDTH + ROOM_MARGIN, row * CELL_HEIGHT + ROOM_MARGIN);
            const QPointF bottom_right((column + 1) * CELL_WIDTH - ROOM_MARGIN, (row + 1) * CELL_HEIGHT - ROOM_MARGIN);
            const QPointF top_right(bottom_right.x(), top_left.y());
            const QPointF bottom_left(top_left.x(), bottom_right.y());
            add_wall(tab, top_left, top_right);
            add_wall(tab, top_right, bottom_right);
            add_wall(tab, bottom_right, bottom_left);
            add_wall(tab, bottom_left, top_left);
            walls += 4;
        }
    }
    return walls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QMouseEvent mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    return QMouseEvent(type, QPointF(pos), QPointF(pos), button, button, Qt::NoModifier);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads and writes per-user files: keep them out of the user's folders.
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("QUORVIN_TESTING", "true");
    QApplication app(argc, argv);

    MainWindow window;
    PlanDrawerTab &tab = *window.plan_drawer_tab_widget;
    const int walls = add_rooms(tab);

    // The plan view alone at full-HD size, at 100 %, over the middle of the plan.
    InteractiveGraphicsView &view = *tab.plan_view;
    view.setParent(nullptr);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(VIEWPORT);
    view.show();
    for (int i = 0; i < 50 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
        app.processEvents(QEventLoop::AllEvents, 20);
    view.resetTransform();
    view.centerOn(PlanDrawerTab::SCENE_SIZE / 2.0, PlanDrawerTab::SCENE_SIZE / 2.0);
    app.processEvents();

    tab.tool_manager->activate_tool(QStringLiteral("tool_wall"));
    auto *tool = dynamic_cast<CreateWallTool *>(tab.tool_manager->get_active_tool());
    if (!tool) {
        std::fprintf(stderr, "no wall tool\n");
        return 1;
    }

    // Pointers at room centres in sight: 60 units and more from every end on both axes.
    std::vector<QPoint> pointers;
    for (int row = 0; row < ROOM_ROWS; ++row) {
        for (int column = 0; column < ROOM_COLUMNS; ++column) {
            const QPointF centre((column + 0.5) * CELL_WIDTH, (row + 0.5) * CELL_HEIGHT);
            const QPoint pos = view.mapFromScene(centre);
            if (view.viewport()->rect().contains(pos))
                pointers.push_back(pos);
        }
    }
    if (pointers.size() < 2) {
        std::fprintf(stderr, "no pointer in sight\n");
        return 1;
    }
    QMouseEvent press = mouse(QEvent::MouseButtonPress, pointers.front(), Qt::LeftButton);
    tool->on_press(&press);

    std::vector<double> moves;
    for (int i = 0; i < MOVES; ++i) {
        QMouseEvent move = mouse(QEvent::MouseMove, pointers[std::size_t(i) % pointers.size()], Qt::NoButton);
        QElapsedTimer timer;
        timer.start();
        tool->on_move(&move);
        moves.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    const bool snapped_to_nothing = !tool->snap_indicator.get()->isVisible() && !tool->guide_lines[0].get()->isVisible()
        && !tool->guide_lines[1].get()->isVisible();

    QImage frame(VIEWPORT, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> renders;
    for (int i = 0; i < FRAMES; ++i) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        QElapsedTimer timer;
        timer.start();
        view.render(&painter);
        renders.push_back(double(timer.nsecsElapsed()) / 1e3);
    }

    // The room tool's rubber point snaps onto the same walls (ends, corners, along them) at
    // each move; its outline is redrawn too, as the user sees it. The chain is ended first, or
    // the switch would ask whether to abandon it.
    QKeyEvent end_chain(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    tool->on_key_press(&end_chain);
    tab.tool_manager->activate_tool(QStringLiteral("tool_room"));
    BaseTool *room_tool = tab.tool_manager->get_active_tool();
    QMouseEvent room_press = mouse(QEvent::MouseButtonPress, pointers.front(), Qt::LeftButton);
    room_tool->on_press(&room_press);
    std::vector<double> room_moves;
    for (int i = 0; i < MOVES; ++i) {
        QMouseEvent move = mouse(QEvent::MouseMove, pointers[std::size_t(i) % pointers.size()], Qt::NoButton);
        QElapsedTimer timer;
        timer.start();
        room_tool->on_move(&move);
        room_moves.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    room_tool->on_key_press(&escape);
    // The snapping alone, without the outline's redraw, over the walls as the tool keeps them.
    SceneWalls kept;
    std::vector<double> room_snaps;
    for (int i = 0; i < MOVES; ++i) {
        const QPointF pointer = view.mapToScene(pointers[std::size_t(i) % pointers.size()]);
        QElapsedTimer timer;
        timer.start();
        const WallSnapResult snapped
            = snap_room_point(pointer, kept.lines(tab.plan_scene), view.viewportTransform(), WallSnapRules {});
        room_snaps.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (snapped.point.isNull())
            std::printf("(snapped to the origin)\n");
    }
    // The walls read from the scene anew, as after a wall was added, undone or rebuilt.
    std::vector<double> reads;
    for (int i = 0; i < FRAMES; ++i) {
        kept.forget();
        QElapsedTimer timer;
        timer.start();
        const qsizetype read = kept.endpoints(tab.plan_scene).size();
        reads.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (read != 2 * walls)
            std::printf("(read %lld ends)\n", static_cast<long long>(read));
    }

    const double move_us = median(moves);
    const double render_us = median(renders);
    std::printf("plan: %d walls, %d scene items, view %d x %d at 100 %%, %d moves over %zu pointers, %d frames%s\n",
        walls, int(tab.plan_scene->items().size()), VIEWPORT.width(), VIEWPORT.height(), MOVES, pointers.size(), FRAMES,
        snapped_to_nothing ? "" : " (warning: the last move snapped to a wall)");
    std::printf("plan_snap_move: %.1f us\n", move_us);
    std::printf("plan_view_render: %.1f us\n", render_us);
    std::printf("ratio plan_snap_move_vs_repaint: %.3f (goal <= 0.1)\n", move_us / render_us);
    const double room_move_us = median(room_moves);
    std::printf("plan_room_snap_move: %.1f us\n", room_move_us);
    std::printf("ratio plan_room_snap_move_vs_repaint: %.3f (goal <= 0.1)\n", room_move_us / render_us);
    std::printf("plan_room_vertex_snap: %.1f us\n", median(room_snaps));
    std::printf("plan_scene_walls_read: %.1f us\n", median(reads));
    return 0;
}
