/*
 * Drives the polygon drawing tool with hand-made mouse and key events and checks the points it
 * keeps, the preview it shows and the record it hands over. Viewport pixels go in through the
 * fixture, the tool turns them into scene points, and ending the drawing either drops it or leads
 * through the name question to the command executor, which here only stores the record. While a
 * drawing is open, the last of the tool's points is the rubber point that follows the mouse, so
 * the point list is one longer than the vertices placed. An answer to the name question has to be
 * set before the event that ends the drawing, because the results are read as soon as that event
 * returns.
 */
#include "editor/canvas_view.h"
#include "editor/tools/base_polygon_tool.h"
#include "foundation/toast_notification.h"
#include "foundation/validators.h"
#include "project/annotation_models.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

const BasePolygonTool::NamePrompt ZONE_PROMPT { QStringLiteral("Nom de la Zone"), QStringLiteral("Nom\u00a0:"),
    QStringLiteral("Zone") };

// A zone-like tool on a real main window; finished records are collected instead of run.
struct PolygonFixture
{
    // A null owner means the fixture's own main window. With another owner the window is still
    // built, since the canvas used for mapping and the recorded boxes belong to it.
    explicit PolygonFixture(ToolOwner *owner = nullptr, int min_vertices = 3)
    {
        BasePolygonTool::Options options;
        options.model_class = &ZoneModel::record_schema();
        options.prompt = ZONE_PROMPT;
        options.min_vertices = min_vertices;
        // The cast is unchecked: it holds because model_class above is the schema of ZoneModel.
        // The lambda captures this, so the fixture must stay where it was built for as long as the
        // tool can finish a drawing.
        options.command_executor = [this](BasePolygonTool &, const std::shared_ptr<Record> &record) {
            created.push_back(std::static_pointer_cast<ZoneModel>(record));
        };
        tool = std::make_unique<BasePolygonTool>(owner ? owner : f.window.get(), options);
    }

    QGraphicsView *canvas() { return f.window->canvas_view; }
    // Maps with the canvas transform of the moment, so an expected point has to be taken while the
    // view stands as it did for the event.
    QPointF scene_point(QPoint pos) { return canvas()->mapToScene(pos); }
    // Calls the tool's handlers directly, without Qt's event delivery, so neither focus nor the
    // active tool matters. The one button serves both as the button that changed and as the
    // buttons held; hence moves pass Qt::NoButton. Types not named in the switch end in
    // on_release.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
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
    // The move comes first, as with a real mouse, and takes the rubber point to the spot before
    // the press adds a vertex there.
    void click(QPoint pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, pos);
        mouse(QEvent::MouseButtonRelease, pos);
    }
    void key(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        tool->on_key_press(&event);
    }
    QString status() { return f.window->statusBar()->currentMessage(); }
    // Counts every polygon item of the scene, not just the tool's, so a preview left behind by an
    // earlier drawing would raise the count.
    int polygons_in_scene()
    {
        int count = 0;
        for (QGraphicsItem *item : f.context.scene->items())
            count += item->type() == QGraphicsPolygonItem::Type;
        return count;
    }

    // Members are destroyed in reverse order: the tool goes before the window it was given as
    // owner.
    MainWindowFixture f;
    std::unique_ptr<BasePolygonTool> tool;
    std::vector<std::shared_ptr<ZoneModel>> created;
};

const QPoint CLICK_A(10, 10), CLICK_B(110, 20), CLICK_C(60, 90), CLICK_D(5, 80);

} // namespace

class TestBasePolygonTool : public QObject
{
    Q_OBJECT

private slots:
    // Each row ends a drawing in one way; a row with fewer than three vertices expects no record
    // and no question.
    void finishing_data();
    void finishing();
    void rubber_point_and_preview();
    void escape_drops_the_drawing_and_a_new_one_starts();
    void min_vertices_at_least_three();
    void name_question_data();
    void name_question();
    void refused_name_without_a_context_shows_a_box();
    void own_builder_and_status_texts();
    void preview_survives_a_cleared_scene();
};

void TestBasePolygonTool::finishing_data()
{
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<int>("vertices"); // 0: nothing created
    QTest::addColumn<bool>("asked");

    QTest::newRow("three clicks, Return") << QList<QPoint> { CLICK_A, CLICK_B, CLICK_C } << "return" << 3 << true;
    QTest::newRow("four clicks, keypad Enter")
        << QList<QPoint> { CLICK_A, CLICK_B, CLICK_C, CLICK_D } << "enter" << 4 << true;
    QTest::newRow("two clicks, Return") << QList<QPoint> { CLICK_A, CLICK_B } << "return" << 0 << false;
    // The click at C adds the third vertex and the double click itself adds none: 2 + 1 = 3.
    QTest::newRow("two clicks, double click at C") << QList<QPoint> { CLICK_A, CLICK_B } << "double C" << 3 << true;
    // Here the same gesture reaches only 1 + 1 = 2 vertices, below the minimum of three, so the
    // drawing is dropped.
    QTest::newRow("one click, double click") << QList<QPoint> { CLICK_A } << "double C" << 0 << false;
    QTest::newRow("three clicks, Escape") << QList<QPoint> { CLICK_A, CLICK_B, CLICK_C } << "escape" << 0 << false;
    // Three vertices, not four: the right press ends the drawing without placing a point.
    QTest::newRow("three clicks, right press") << QList<QPoint> { CLICK_A, CLICK_B, CLICK_C } << "right" << 3 << true;
    QTest::newRow("nothing, Return") << QList<QPoint> {} << "return" << 0 << false;
}

void TestBasePolygonTool::finishing()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(QString, finish);
    QFETCH(int, vertices);
    QFETCH(bool, asked);

    PolygonFixture p;
    // Set for every row, even those that must not ask; whether it was used shows in the count of
    // text requests below.
    p.f.boxes.answer_text(QStringLiteral("Cuisine"));
    p.tool->activate();
    QCOMPARE(p.status(), BasePolygonTool::DEFAULT_STATUS.first_point);
    QList<QPointF> expected;
    for (QPoint click : clicks) {
        p.click(click);
        expected << p.scene_point(click);
    }
    if (finish == QLatin1String("return")) {
        p.key(Qt::Key_Return);
    } else if (finish == QLatin1String("enter")) {
        p.key(Qt::Key_Enter);
    } else if (finish == QLatin1String("escape")) {
        p.key(Qt::Key_Escape);
    } else if (finish == QLatin1String("right")) {
        p.mouse(QEvent::MouseButtonPress, CLICK_C, Qt::RightButton);
    } else {
        // The double click's first press places C, then the double click finishes.
        p.click(CLICK_C);
        expected << p.scene_point(CLICK_C);
        p.mouse(QEvent::MouseButtonDblClick, CLICK_C);
    }

    // A drawing that is too short or was escaped must end before the question, not after it.
    QCOMPARE(p.f.boxes.text_requests().size(), asked ? 1 : 0);
    QCOMPARE(int(p.created.size()), vertices ? 1 : 0);
    if (vertices) {
        const ZoneModel &zone = *p.created.front();
        // Three clicks leave four points in the tool, the rubber point included, yet the record
        // must hold three. A wrong size ends the test here, before the loop indexes both lists.
        QCOMPARE(int(zone.points.size()), vertices);
        for (int i = 0; i < vertices; ++i)
            QCOMPARE(zone.points.at(std::size_t(i)), expected.at(i));
        QCOMPARE(zone.name, QStringLiteral("Cuisine"));
        // The id has to be a random (version 4) UUID; a text that is no UUID gives a null QUuid
        // and fails as well.
        QCOMPARE(QUuid(zone.id).version(), QUuid::Random);
    }
    // Whatever the end, the drawing is gone.
    QVERIFY(p.tool->points().isEmpty());
    QCOMPARE(p.tool->preview_item(), nullptr);
    QCOMPARE(p.polygons_in_scene(), 0);
    QCOMPARE(p.status(), QString());
}

void TestBasePolygonTool::rubber_point_and_preview()
{
    PolygonFixture p;
    // A move before the first point changes nothing.
    p.mouse(QEvent::MouseMove, CLICK_B, Qt::NoButton);
    QVERIFY(p.tool->points().isEmpty());

    // The first press puts in two points at once, the vertex and the rubber point, both at A until
    // the mouse moves.
    p.mouse(QEvent::MouseButtonPress, CLICK_A);
    QCOMPARE(p.tool->points(), (QList<QPointF> { p.scene_point(CLICK_A), p.scene_point(CLICK_A) }));
    QCOMPARE(p.status(), BasePolygonTool::DEFAULT_STATUS.further_points);

    p.mouse(QEvent::MouseMove, CLICK_B, Qt::NoButton);
    QCOMPARE(p.tool->points(), (QList<QPointF> { p.scene_point(CLICK_A), p.scene_point(CLICK_B) }));
    // The cast gives null for any other kind of item, so the check below covers both a missing
    // preview and one of the wrong type.
    auto *preview = dynamic_cast<QGraphicsPolygonItem *>(p.tool->preview_item());
    QVERIFY(preview);
    QCOMPARE(preview->scene(), p.f.context.scene);
    QCOMPARE(preview->polygon(), QPolygonF({ p.scene_point(CLICK_A), p.scene_point(CLICK_B) }));
    QCOMPARE(preview->pen().color(), QColor(QStringLiteral("#00A2E8")));
    QCOMPARE(preview->pen().style(), Qt::DashLine);
    QCOMPARE(preview->pen().widthF(), 2.0);
    QCOMPARE(preview->brush().style(), Qt::NoBrush);

    // A vertex goes in before the rubber point; the middle button adds none.
    p.mouse(QEvent::MouseButtonPress, CLICK_C);
    // From [A, B], with B as rubber point, the press at C gives [A, C, B]. The rubber point stays
    // at B because no move was sent before this press.
    QCOMPARE(
        p.tool->points(), (QList<QPointF> { p.scene_point(CLICK_A), p.scene_point(CLICK_C), p.scene_point(CLICK_B) }));
    p.mouse(QEvent::MouseButtonPress, CLICK_D, Qt::MiddleButton);
    QCOMPARE(p.tool->points().size(), 3);
    // A move replaces the last point and appends nothing: the list goes from [A, C, B] to [A, C,
    // D].
    p.mouse(QEvent::MouseMove, CLICK_D, Qt::NoButton);
    QCOMPARE(p.tool->points().last(), p.scene_point(CLICK_D));
    // One preview at a time.
    QCOMPARE(p.polygons_in_scene(), 1);
}

void TestBasePolygonTool::escape_drops_the_drawing_and_a_new_one_starts()
{
    PolygonFixture p;
    p.tool->activate();
    for (QPoint click : { CLICK_A, CLICK_B, CLICK_C })
        p.click(click);
    p.key(Qt::Key_Escape);
    QCOMPARE(p.polygons_in_scene(), 0);
    QCOMPARE(p.status(), QString());
    QVERIFY(p.created.empty());
    p.key(Qt::Key_Space); // other keys do nothing
    // No second activate() comes before this press: Escape ends the drawing but leaves the tool
    // ready for the next one.
    p.mouse(QEvent::MouseButtonPress, CLICK_D);
    // The new vertex and its rubber point; a larger number would mean points of the dropped
    // drawing had stayed.
    QCOMPARE(p.tool->points().size(), 2);
    QCOMPARE(p.status(), BasePolygonTool::DEFAULT_STATUS.further_points);
}

void TestBasePolygonTool::min_vertices_at_least_three()
{
    // Asks for two, which the tool raises to three, as a polygon needs at least that many corners.
    PolygonFixture p(nullptr, 2);
    QCOMPARE(p.tool->min_vertices(), 3);
    p.f.boxes.answer_text(QStringLiteral("x"));
    p.click(CLICK_A);
    p.click(CLICK_B);
    // At this moment the tool holds three points, A, B and the rubber point, but only the two
    // placed vertices count towards the minimum.
    p.key(Qt::Key_Return);
    QVERIFY(p.created.empty());
    QVERIFY(p.f.boxes.text_requests().isEmpty());
}

void TestBasePolygonTool::name_question_data()
{
    // The optional tells a cancelled question (no value) from an empty text that was confirmed (a
    // value of length zero).
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("warned");
    // This row and the next stand on both sides of the limit: 255 characters are still accepted,
    // 256 are refused with a warning.
    QTest::newRow("255 characters") << std::optional<QString>(QString(255, u'a')) << true << false;
    QTest::newRow("256 characters") << std::optional<QString>(QString(256, u'a')) << false << true;
    // An empty name drops the drawing as quietly as a cancelled question does, with no warning.
    QTest::newRow("empty answer") << std::optional<QString>(QString()) << false << false;
    QTest::newRow("cancelled") << std::optional<QString>() << false << false;
    QTest::newRow("markup kept as typed") << std::optional<QString>(QStringLiteral("<b>Salle</b>")) << true << false;
}

void TestBasePolygonTool::name_question()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, created);
    QFETCH(bool, warned);

    PolygonFixture p;
    p.f.boxes.answer_text(answer);
    // The toast manager is shared by the whole process, so toasts of earlier rows may still be
    // there; only the difference counts.
    const int toasts_before = int(ToastManager::get_instance().toasts().size());
    for (QPoint click : { CLICK_A, CLICK_B, CLICK_C })
        p.click(click);
    p.key(Qt::Key_Return);

    QCOMPARE(p.f.boxes.text_requests().size(), 1);
    const TextInputRequest &asked = p.f.boxes.text_requests().first();
    QCOMPARE(asked.parent.data(), static_cast<QWidget *>(p.f.window.get()));
    QCOMPARE(asked.title, ZONE_PROMPT.title);
    QCOMPARE(asked.label, ZONE_PROMPT.label);
    QCOMPARE(asked.text, ZONE_PROMPT.default_text);

    // Must hold before the name is compared: front() needs a record, and the answer may be
    // dereferenced since the cancelled row expects none.
    QCOMPARE(p.created.size(), std::size_t(created ? 1 : 0));
    if (created)
        QCOMPARE(p.created.front()->name, *answer);
    const QList<ToastNotification *> toasts = ToastManager::get_instance().toasts();
    QCOMPARE(int(toasts.size()) - toasts_before, warned ? 1 : 0);
    if (warned) {
        QCOMPARE(toasts.last()->notification_type(), QStringLiteral("warning"));
        // The expected text comes from the validator itself, called with the same limit and field
        // name, so a new wording there does not break this test.
        QCOMPARE(toasts.last()->message(), *validate_text_input(*answer, 255, QStringLiteral("nom")).message);
    }
    // With a context the refusal is told by toast alone, without a message box; the case after
    // this one covers an owner that has no context.
    QVERIFY(p.f.boxes.requests().isEmpty());
    QVERIFY(p.tool->points().isEmpty());
}

void TestBasePolygonTool::refused_name_without_a_context_shows_a_box()
{
    // Declared before the fixture so that it outlives the tool, which keeps it as owner.
    BareToolWindow bare;
    QGraphicsScene scene;
    bare.canvas = new QGraphicsView(&scene, &bare);
    PolygonFixture p(&bare);
    // 300 characters, well over the limit of 255, so the validator is sure to refuse the name.
    const QString name(300, u'b');
    p.f.boxes.answer_text(name);
    for (QPoint click : { CLICK_A, CLICK_B, CLICK_C })
        p.click(click);
    p.key(Qt::Key_Return);
    QVERIFY(p.created.empty());
    QCOMPARE(p.f.boxes.requests().size(), 1);
    const MessageBoxRequest &box = p.f.boxes.requests().first();
    QCOMPARE(box.title, QStringLiteral("Nom invalide"));
    QCOMPARE(box.text, *validate_text_input(name, 255, QStringLiteral("nom")).message);
    // The box belongs to the tool's owner, not to the main window the fixture also built.
    QCOMPARE(box.parent.data(), static_cast<QWidget *>(&bare));
}

void TestBasePolygonTool::own_builder_and_status_texts()
{
    MainWindowFixture f;
    std::vector<PointList> built;
    BasePolygonTool::Options options;
    // Set in place of model_class and prompt. The lambda refers to the local list, which is
    // declared before the tool and so outlives it.
    options.model_builder = [&](BasePolygonTool &, const PointList &vertices) -> std::shared_ptr<Record> {
        built.push_back(vertices);
        return nullptr;
    };
    options.status_messages = BasePolygonTool::StatusMessages { QStringLiteral("un"), QStringLiteral("deux") };
    int executed = 0;
    options.command_executor = [&](BasePolygonTool &, const std::shared_ptr<Record> &) { ++executed; };
    BasePolygonTool tool(f.window.get(), options);
    tool.activate();
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("un"));
    // Presses alone place the vertices; no moves or releases are needed between them.
    for (QPoint click : { CLICK_A, CLICK_B, CLICK_C }) {
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(click), QPointF(click), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tool.on_press(&press);
    }
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("deux"));
    tool.finalize_drawing();
    QCOMPARE(built.size(), std::size_t(1));
    // The builder receives the placed vertices only, without the rubber point.
    QCOMPARE(built.front().size(), std::size_t(3));
    // No record, no command; no question either, the builder decides.
    QCOMPARE(executed, 0);
    QVERIFY(f.boxes.text_requests().isEmpty());
}

void TestBasePolygonTool::preview_survives_a_cleared_scene()
{
    PolygonFixture p;
    p.click(CLICK_A);
    p.click(CLICK_B);
    QVERIFY(p.tool->preview_item());
    // A rebuild empties the scene behind the tool's back.
    p.f.context.scene->clear();
    QCOMPARE(p.tool->preview_item(), nullptr);
    // The points outlive the preview, so the next move can draw it again; the count below shows
    // that just one was made.
    p.mouse(QEvent::MouseMove, CLICK_C, Qt::NoButton);
    QVERIFY(p.tool->preview_item());
    QCOMPARE(p.polygons_in_scene(), 1);
    p.tool->deactivate();
    QCOMPARE(p.polygons_in_scene(), 0);
}

QUORVIN_TEST_MAIN(TestBasePolygonTool)
#include "test_base_polygon_tool.moc"
