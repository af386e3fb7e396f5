/*
 * Drives the highlight and zone creation tools inside a real main window, from activation to the
 * record that lands in the project. A test activates a tool through the tool manager, feeds it
 * mouse and key events in viewport pixels, then looks at the preview in the scene and the records
 * in the project. Expected points go through the same view mapping as the clicks. The last zone
 * test sends its events to the canvas instead, so what reaches the tool is the canvas's decision.
 * Answers to the zone name question are set up before the event that asks it.
 */
#include "annotator/annotator_tab.h"
#include "annotator/items/annotator_highlight_item.h"
#include "annotator/items/annotator_zone_item.h"
#include "annotator/tools/create_highlight_tool.h"
#include "annotator/tools/create_zone_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {

// The real main window with its tool table; the events reach the tools as the canvas hands
// them over, in viewport pixels.
struct ToolBench
{
    MainWindowFixture f;

    ToolManager &tools() { return *f.context.tool_manager; }
    // Returns the tool found under the same id, so a caller can send it events directly.
    // Activating a tool also ends the work of the one before, which the tool switch test relies
    // on.
    BaseTool *activate(const char *id)
    {
        tools().activate_tool(QString::fromLatin1(id));
        return tools().tool(QString::fromLatin1(id));
    }
    // The mode is set on the annotator tab, where the tool reads it at each event, so it must be
    // in place before the first click. The result is null if the table holds another kind of tool
    // under this id.
    CreateHighlightTool *highlight(const QString &mode)
    {
        f.window->annotator_tab_widget->highlight_shape_mode = mode;
        return dynamic_cast<CreateHighlightTool *>(activate("tool_highlight"));
    }
    QPointF scene_point(QPoint pos) { return f.window->canvas_view->mapToScene(pos); }
    // The one button argument fills both the button that changed and the buttons held. A move with
    // the left button therefore reads as a drag, and a move with NoButton as a hover. Any type not
    // named in the switch is delivered as a release.
    void mouse(BaseTool *tool, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(pos), button, button, Qt::NoModifier);
        switch (type) {
        case QEvent::MouseButtonPress:
            tool->on_press(&event);
            break;
        case QEvent::MouseMove:
            tool->on_move(&event);
            break;
        case QEvent::MouseButtonDblClick:
            tool->on_double_click(&event);
            break;
        default:
            tool->on_release(&event);
            break;
        }
    }
    // The hover move comes first because a real pointer reaches the spot before it presses.
    void click(BaseTool *tool, QPoint pos)
    {
        mouse(tool, QEvent::MouseMove, pos, Qt::NoButton);
        mouse(tool, QEvent::MouseButtonPress, pos);
        mouse(tool, QEvent::MouseButtonRelease, pos);
    }
    void double_click(BaseTool *tool, QPoint pos)
    {
        // Qt delivers a press and release, then the double click.
        click(tool, pos);
        mouse(tool, QEvent::MouseButtonDblClick, pos);
    }
    // Two moves, one halfway and one at the end, let the tool update its preview during the drag
    // before the release settles the shape.
    void drag(BaseTool *tool, QPoint from, QPoint to)
    {
        mouse(tool, QEvent::MouseButtonPress, from);
        mouse(tool, QEvent::MouseMove, (from + to) / 2);
        mouse(tool, QEvent::MouseMove, to);
        mouse(tool, QEvent::MouseButtonRelease, to);
    }
    void key(BaseTool *tool, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        tool->on_key_press(&event);
    }
    // Collects the project's records of one kind, in project order. The kind is compared before
    // the cast, which is what makes the static cast valid.
    template <class Model> std::vector<std::shared_ptr<Model>> records()
    {
        std::vector<std::shared_ptr<Model>> found;
        for (const auto &record : f.pm.annotations()) {
            if (record->kind() == Model::KIND)
                found.push_back(std::static_pointer_cast<Model>(record));
        }
        return found;
    }
    // Counts previews and document items alike, since both are of the same class. A count of 1 can
    // mean either one, so the tests pair it with a look at the records.
    template <class Item> int items_in_scene()
    {
        int count = 0;
        for (QGraphicsItem *item : f.context.scene->items())
            count += dynamic_cast<Item *>(item) != nullptr;
        return count;
    }
};

// Four corners of a quadrilateral in viewport pixels. They lie far enough apart that no two clicks
// could pass for the same spot.
const QPoint A(100, 50), B(300, 60), C(250, 200), D(90, 180);

} // namespace

class TestAreaTools : public QObject
{
    Q_OBJECT

private slots:
    void tools_join_the_table();
    void highlight_polygon_data();
    void highlight_polygon();
    void highlight_drag_data();
    void highlight_drag();
    void highlight_polygon_finished_by_a_tool_switch();
    void highlight_style_and_mode_read_at_each_event();
    void zone_with_a_name_data();
    void zone_with_a_name();
    void zone_escape_drops_the_drawing();
    void zone_right_click_on_the_canvas_data();
    void zone_right_click_on_the_canvas();
};

void TestAreaTools::tools_join_the_table()
{
    ToolBench b;
    QVERIFY(dynamic_cast<CreateHighlightTool *>(b.tools().tool(QStringLiteral("tool_highlight"))));
    auto *zone = dynamic_cast<CreateZoneTool *>(b.tools().tool(QStringLiteral("tool_zone")));
    QVERIFY(zone);
    QCOMPARE(zone->min_vertices(), 3);
    QVERIFY(zone->prompt());
    QCOMPARE(zone->prompt()->title, QStringLiteral("Nom de la Zone"));
    // The escape is a no-break space before the colon. An ordinary space there would make the
    // comparison fail.
    QCOMPARE(zone->prompt()->label, QStringLiteral("Entrez le nom de la zone/pièce\u00a0:"));
    QVERIFY(zone->prompt()->default_text.isEmpty());
}

// A double click begins with a plain click, which adds its own point, and the double click itself
// adds none: A, B, C and a double click at D make 4 points, not 5. One click and a double click
// make only 2, below the 3 a polygon needs, so nothing is created.
void TestAreaTools::highlight_polygon_data()
{
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<int>("expected"); // points of the created highlight, 0 for none
    QTest::newRow("A, B, C, double click at D") << QList<QPoint> { A, B, C } << 4;
    QTest::newRow("A, double click at B") << QList<QPoint> { A } << 0;
    QTest::newRow("A, B, double click at C") << QList<QPoint> { A, B } << 3;
}

void TestAreaTools::highlight_polygon()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(int, expected);
    ToolBench b;
    CreateHighlightTool *tool = b.highlight(QStringLiteral("polygon"));
    QVERIFY(tool);
    QList<QPointF> scene_points;
    for (QPoint click : clicks) {
        b.click(tool, click);
        scene_points << b.scene_point(click);
    }
    QCOMPARE(b.items_in_scene<HighlightItem>(), 1); // the preview
    // The double click goes to the first corner not yet clicked: D after three clicks, C after
    // two, B after one.
    const QPoint last = clicks.size() == 3 ? D : clicks.size() == 2 ? C : B;
    b.double_click(tool, last);
    scene_points << b.scene_point(last);

    const auto made = b.records<HighlightModel>();
    QCOMPARE(int(made.size()), expected ? 1 : 0);
    QVERIFY(!tool->preview_item());
    QVERIFY(tool->points().isEmpty());
    // Too few points still end the drawing: the preview is gone and the point list empty, so the
    // next click starts afresh.
    if (!expected) {
        QCOMPARE(b.items_in_scene<HighlightItem>(), 0);
        return;
    }
    QCOMPARE(made[0]->points, PointList(scene_points.cbegin(), scene_points.cend()));
    QCOMPARE(made[0]->shape_mode, QStringLiteral("polygon"));
    QCOMPARE(made[0]->layer_id, QStringLiteral("default"));
    // The preview's record has the fixed id "preview", so the record that is kept needs a real one
    // of its own.
    QVERIFY(!QUuid::fromString(made[0]->id).isNull());
    QCOMPARE(b.items_in_scene<HighlightItem>(), 1); // the document item, no preview left
    QCOMPARE(b.tools().get_active_tool_id(), std::optional<QString>(QStringLiteral("tool_highlight")));
    // One history entry: undo removes it.
    b.f.context.unified_history_service_annotator->undo();
    QCOMPARE(int(b.records<HighlightModel>().size()), 0);
}

void TestAreaTools::highlight_drag_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<QPoint>>("expected"); // empty: nothing created
    // A rectangle is stored as four corners starting at the top left, whichever way it was
    // dragged: (100, 50) to (40, 80) becomes (40, 50), (100, 50), (100, 80), (40, 80). An ellipse
    // keeps just the two drag ends, in drag order.
    QTest::newRow("rectangle") << "rectangle" << QPoint(100, 50) << QPoint(40, 80)
                               << QList<QPoint> { { 40, 50 }, { 100, 50 }, { 100, 80 }, { 40, 80 } };
    QTest::newRow("ellipse") << "ellipse" << QPoint(100, 50) << QPoint(40, 80)
                             << QList<QPoint> { { 100, 50 }, { 40, 80 } };
    // The slip limit goes by the horizontal and vertical distance added together: 2 + 2 = 4 is too
    // short, while 5 + 0 = 5 in the last row is enough, even though that ellipse has no height.
    QTest::newRow("rectangle, 2 + 2 is a slip")
        << "rectangle" << QPoint(100, 50) << QPoint(102, 52) << QList<QPoint> {};
    QTest::newRow("ellipse, 5 across is enough")
        << "ellipse" << QPoint(100, 50) << QPoint(105, 50) << QList<QPoint> { { 100, 50 }, { 105, 50 } };
}

void TestAreaTools::highlight_drag()
{
    QFETCH(QString, mode);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<QPoint>, expected);
    ToolBench b;
    QGraphicsView *canvas = b.f.window->canvas_view;
    // Without zoom, one viewport pixel is one scene unit, so the short drags in the rows have the
    // same length in both.
    canvas->resetTransform();
    CreateHighlightTool *tool = b.highlight(mode);
    b.drag(tool, from, to);
    const auto made = b.records<HighlightModel>();
    QCOMPARE(int(made.size()), expected.isEmpty() ? 0 : 1);
    QVERIFY(!tool->preview_item());
    QVERIFY(!tool->start_point());
    if (expected.isEmpty())
        return;
    PointList points;
    for (QPoint p : expected)
        points.push_back(b.scene_point(p));
    QCOMPARE(made[0]->points, points);
    QCOMPARE(made[0]->shape_mode, mode);
    // Ready for the next one.
    b.drag(tool, from + QPoint(200, 0), to + QPoint(200, 0));
    QCOMPARE(int(b.records<HighlightModel>().size()), 2);
}

void TestAreaTools::highlight_polygon_finished_by_a_tool_switch()
{
    ToolBench b;
    CreateHighlightTool *tool = b.highlight(QStringLiteral("polygon"));
    for (QPoint click : { A, B, C })
        b.click(tool, click);
    QCOMPARE(int(b.records<HighlightModel>().size()), 0);
    // Leaving the tool finishes an open polygon that has enough points instead of dropping it. The
    // record holds exactly the three clicked points, and the one highlight item left in the scene
    // is the document's.
    b.activate("tool_edit");
    const auto made = b.records<HighlightModel>();
    QCOMPARE(int(made.size()), 1);
    QCOMPARE(made[0]->points.size(), std::size_t(3));
    QCOMPARE(b.items_in_scene<HighlightItem>(), 1);
}

void TestAreaTools::highlight_style_and_mode_read_at_each_event()
{
    ToolBench b;
    CreateHighlightTool *tool = b.highlight(QStringLiteral("polygon"));
    // Without the highlight panel, the defaults of a new highlight record. The window's
    // wiring hands the tool its panel: take it away here.
    tool->set_style_source({});
    const HighlightModel defaults;
    QCOMPARE(tool->current_style().color_hex, defaults.color_hex);
    QCOMPARE(tool->current_style().alpha, defaults.alpha);

    HighlightStyle panel { QStringLiteral("#00FF00"), 30 };
    // The source captures panel by reference, so a later change to panel is what the tool gets the
    // next time it asks for the style.
    tool->set_style_source([&panel] { return std::optional<HighlightStyle>(panel); });
    b.click(tool, A);
    b.click(tool, B);
    // The record is fetched from the tool on each call, because the preview may be given another
    // one between events.
    auto preview_record = [tool] { return std::static_pointer_cast<HighlightModel>(tool->preview_item()->model()); };
    QCOMPARE(preview_record()->alpha, 30);
    QCOMPARE(preview_record()->id, QStringLiteral("preview"));
    panel.alpha = 120;
    // Changing the panel alone does not touch the preview. The new alpha shows only after the next
    // event, the hover move below.
    QCOMPARE(preview_record()->alpha, 30);
    b.mouse(tool, QEvent::MouseMove, C, Qt::NoButton);
    QCOMPARE(preview_record()->alpha, 120);
    QVERIFY(tool->preview_item()->is_preview());
    b.click(tool, C);
    // The preview was last checked at alpha 120, but the finished highlight gets 200: the style is
    // taken when the polygon is completed, not when it was begun.
    panel.alpha = 200;
    b.double_click(tool, D);
    const auto made = b.records<HighlightModel>();
    QCOMPARE(int(made.size()), 1);
    QCOMPARE(made[0]->alpha, 200);
    QCOMPARE(made[0]->color_hex, QStringLiteral("#00FF00"));

    // The mode is the tab's at every event: switching it mid-way makes the next drag a rectangle.
    b.f.window->annotator_tab_widget->highlight_shape_mode = QStringLiteral("rectangle");
    // The tool is not activated again before this drag, so the rectangle proves that it reads the
    // mode afresh.
    b.drag(tool, QPoint(10, 10), QPoint(60, 40));
    QCOMPARE(int(b.records<HighlightModel>().size()), 2);
    QCOMPARE(b.records<HighlightModel>()[1]->shape_mode, QStringLiteral("rectangle"));
}

// An empty name, a name of 256 characters and a cancelled question all lead to the same result: no
// zone is created.
void TestAreaTools::zone_with_a_name_data()
{
    QTest::addColumn<QString>("answer"); // "cancel" cancels the question
    QTest::addColumn<bool>("created");
    QTest::newRow("a name") << QStringLiteral("Cuisine") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("too long") << QString(256, QLatin1Char('x')) << false;
    QTest::newRow("cancelled") << QStringLiteral("cancel") << false;
}

void TestAreaTools::zone_with_a_name()
{
    QFETCH(QString, answer);
    QFETCH(bool, created);
    ToolBench b;
    // The word in the row only marks the case. The dialog itself gives back no text at all, which
    // is different from an empty answer. The answer has to be ready before Return is pressed,
    // since the question comes up while that key is handled.
    if (answer == QLatin1String("cancel"))
        b.f.boxes.answer_text(std::nullopt);
    else
        b.f.boxes.answer_text(answer);
    BaseTool *tool = b.activate("tool_zone");
    QList<QPointF> scene_points;
    for (QPoint click : { A, B, C }) {
        b.click(tool, click);
        scene_points << b.scene_point(click);
    }
    QCOMPARE(b.items_in_scene<ZoneItem>(), 1); // the preview
    b.key(tool, Qt::Key_Return);
    // The preview goes away whatever the answer, so the one item left after a valid name is the
    // document's zone.
    QCOMPARE(b.items_in_scene<ZoneItem>(), created ? 1 : 0);
    // The question is asked once, and a refused answer does not bring it up again.
    QCOMPARE(b.f.boxes.text_requests().size(), 1);
    QVERIFY(b.f.boxes.text_requests()[0].text.isEmpty());
    const auto made = b.records<ZoneModel>();
    QCOMPARE(int(made.size()), created ? 1 : 0);
    if (!created)
        return;
    QCOMPARE(made[0]->name, answer);
    QCOMPARE(made[0]->points, PointList(scene_points.cbegin(), scene_points.cend()));
    QCOMPARE(made[0]->color_hex, ZoneModel().color_hex);
}

// Escape ends the drawing without asking for a name, so no answer is prepared and no request may
// be recorded.
void TestAreaTools::zone_escape_drops_the_drawing()
{
    ToolBench b;
    BaseTool *tool = b.activate("tool_zone");
    b.click(tool, A);
    b.click(tool, B);
    QCOMPARE(b.items_in_scene<ZoneItem>(), 1);
    b.key(tool, Qt::Key_Escape);
    QCOMPARE(b.items_in_scene<ZoneItem>(), 0);
    QCOMPARE(int(b.records<ZoneModel>().size()), 0);
    QVERIFY(b.f.boxes.text_requests().isEmpty());
}

// The rows lie on either side of the distance at which a right press becomes a drag: 0 and 2
// pixels still count as a click, 40 pixels as a pan.
void TestAreaTools::zone_right_click_on_the_canvas_data()
{
    QTest::addColumn<int>("travel"); // pixels the pointer moves with the right button held
    QTest::addColumn<bool>("finished");
    QTest::newRow("a click finishes") << 0 << true;
    QTest::newRow("a tremor within the drag distance finishes") << 2 << true;
    QTest::newRow("a drag pans and leaves the outline open") << 40 << false;
}

// The status line promises "Clic droit ou Entrée pour terminer.": on the canvas itself, as the
// user clicks, not only as the tool hears it.
void TestAreaTools::zone_right_click_on_the_canvas()
{
    QFETCH(int, travel);
    QFETCH(bool, finished);
    ToolBench b;
    b.f.boxes.answer_text(QStringLiteral("Salon"));
    b.activate("tool_zone");
    // Events go to the canvas and not to the tool's own handlers, because the choice between
    // panning and finishing is what this test is about.
    const auto send = [canvas = b.f.window->canvas_view](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        send_canvas_mouse(canvas, type, QPointF(at), button);
    };
    for (QPoint at : { A, B, C }) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    // Nothing can be settled at the press, as the same press begins both a click and a pan. Only
    // the travel before the release tells them apart.
    send(QEvent::MouseButtonPress, C, Qt::RightButton);
    if (travel)
        send(QEvent::MouseMove, C + QPoint(travel, 0), Qt::RightButton);
    send(QEvent::MouseButtonRelease, C + QPoint(travel, 0), Qt::RightButton);

    const auto made = b.records<ZoneModel>();
    QCOMPARE(int(made.size()), finished ? 1 : 0);
    // A pan must not bring up the name question, so the prepared answer stays unused in that row.
    QCOMPARE(b.f.boxes.text_requests().size(), finished ? 1 : 0);
    if (finished) {
        QCOMPARE(made[0]->name, QStringLiteral("Salon"));
        QCOMPARE(int(made[0]->points.size()), 3);
    } else {
        // Still drawing: the outline goes on from where it was.
        auto *zone = dynamic_cast<CreateZoneTool *>(b.tools().get_active_tool());
        QVERIFY(zone);
        // Three clicks give four entries here, while the finished zone above has three points.
        // During drawing the list thus holds one entry more than the corners clicked.
        QCOMPARE(zone->points().size(), 4);
    }
}

QUORVIN_TEST_MAIN(TestAreaTools)
#include "test_area_tools.moc"
