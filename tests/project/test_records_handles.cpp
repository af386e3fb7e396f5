/*
 * Checks what happens when a handle of a record is dragged. It starts with the text form of
 * handles and the angle from a centre to the pointer, then moves handles on whole records and
 * compares the fields afterwards. Samples and ZPSO boxes move their start and arrow tips, a second
 * group of kinds turns, and a third must stay as it was. The expected angles of the turning
 * records follow the convention fixed by the rotation_angle rows.
 */
#include "project/annotation_models.h"
#include "project/handle_type.h"
#include "project/plan_models.h"
#include "support/json_text.h"
#include "support/test_registry.h"

#include <QtTest>

#include <cmath>

// Lets HandleType be a column type for addColumn and QFETCH. It has to stand outside the namespace
// below and before the first use.
Q_DECLARE_METATYPE(HandleType)

namespace {

// Here end_pos equals the first of end_positions, so a test can see whether dragging the first tip
// updates both places.
std::shared_ptr<AnnotationModel> two_arrow_sample()
{
    return AnnotationModel::from_json(
        json(R"({"id": "s", "start_pos": [0, 0], "end_pos": [10, 10], "end_positions": [[10, 10], [20, 20]]})"));
}

// Same start and tips as the sample, so the two tables can be compared row by row. Position and
// start_pos begin at the same point.
std::shared_ptr<ZPSOModel> two_arrow_zpso()
{
    return ZPSOModel::from_json(json(R"({"position": [0, 0], "start_pos": [0, 0], "end_pos": [10, 10],
                                         "end_positions": [[10, 10], [20, 20]]})"));
}

// Writes points as "10,10 20,20", so a row can state a whole arrow list as one string. Numbers get
// the default six significant digits, ample for the small whole coordinates used here.
QString points_text(const std::vector<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each slot builds its own records, so a drag in one test or row cannot leak into the next.
class TestRecordsHandles : public QObject
{
    Q_OBJECT

private slots:
    void handle_text_both_ways_data();
    void handle_text_both_ways();
    void unknown_handle_text();

    void rotation_angle_data();
    void rotation_angle();
    void rotation_angle_stays_in_range();

    void sample_handles_data();
    void sample_handles();
    void zpso_handles_data();
    void zpso_handles();
    void rotating_records_data();
    void rotating_records();
    void kinds_without_handle_rule_change_nothing();
};

// The text is the handle's name with _handle added, except for body, which stands alone.
void TestRecordsHandles::handle_text_both_ways_data()
{
    QTest::addColumn<HandleType>("handle");
    QTest::addColumn<QString>("text");

    QTest::newRow("body") << HandleType::BODY << QStringLiteral("body");
    QTest::newRow("start") << HandleType::START << QStringLiteral("start_handle");
    QTest::newRow("end") << HandleType::END << QStringLiteral("end_handle");
    QTest::newRow("p1") << HandleType::P1 << QStringLiteral("p1_handle");
    QTest::newRow("p2") << HandleType::P2 << QStringLiteral("p2_handle");
    QTest::newRow("width") << HandleType::WIDTH << QStringLiteral("width_handle");
    QTest::newRow("rotation") << HandleType::ROTATION << QStringLiteral("rotation_handle");
    QTest::newRow("top left") << HandleType::TOP_LEFT << QStringLiteral("top_left_handle");
    QTest::newRow("top right") << HandleType::TOP_RIGHT << QStringLiteral("top_right_handle");
    QTest::newRow("bottom left") << HandleType::BOTTOM_LEFT << QStringLiteral("bottom_left_handle");
    QTest::newRow("bottom right") << HandleType::BOTTOM_RIGHT << QStringLiteral("bottom_right_handle");
}

// Checks both directions from one row, so the two conversions cannot drift apart unnoticed.
void TestRecordsHandles::handle_text_both_ways()
{
    QFETCH(HandleType, handle);
    QFETCH(QString, text);

    QCOMPARE(handle_type_text(handle), text);
    QCOMPARE(handle_type_from_text(text), std::optional<HandleType>(handle));
}

// Matching is exact: a capital letter, a lacking _handle suffix or an empty text gives no handle,
// rather than falling back to body.
void TestRecordsHandles::unknown_handle_text()
{
    QCOMPARE(handle_type_from_text(u"Body"), std::nullopt);
    QCOMPARE(handle_type_from_text(u"rotation"), std::nullopt);
    QCOMPARE(handle_type_from_text(u""), std::nullopt);
}

// Angles are in degrees, 0 above the centre and growing clockwise, with y pointing down. The rows
// fit atan2(dy, dx) plus 90: for the point (-10, -10) that is -135 + 90 = -45.
void TestRecordsHandles::rotation_angle_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("angle");

    QTest::newRow("above") << QPointF(0, 0) << QPointF(0, -10) << 0.0;
    QTest::newRow("right") << QPointF(0, 0) << QPointF(10, 0) << 90.0;
    QTest::newRow("below") << QPointF(0, 0) << QPointF(0, 10) << 180.0;
    QTest::newRow("left") << QPointF(0, 0) << QPointF(-10, 0) << 270.0;
    // With dy = -0.0, atan2 gives -180 instead of 180, which plus 90 would be -90. The expected
    // value is 270, the same as for a plain zero.
    QTest::newRow("left, negative zero dy") << QPointF(0, 0) << QPointF(-10, -0.0) << 270.0;
    // The negative zero survives the subtraction, since -0.0 - 0.0 is -0.0, so this is the same
    // case away from the origin in x.
    QTest::newRow("left of a centre, negative zero dy") << QPointF(5, 0.0) << QPointF(-5, -0.0) << 270.0;
    QTest::newRow("above left") << QPointF(0, 0) << QPointF(-10, -10) << -45.0;
    QTest::newRow("above right") << QPointF(0, 0) << QPointF(10, -10) << 45.0;
    QTest::newRow("below left") << QPointF(0, 0) << QPointF(-10, 10) << 225.0;
    QTest::newRow("above, negative zero dx") << QPointF(0, 0) << QPointF(-0.0, -10) << 0.0;
    QTest::newRow("door centre") << QPointF(100, 100) << QPointF(110, 100) << 90.0;
    // With no direction at all the result is still defined: atan2(0, 0) is 0, which gives 90.
    QTest::newRow("pointer on the centre") << QPointF(3, 3) << QPointF(3, 3) << 90.0;
    QTest::newRow("negative zeros on the centre") << QPointF(0, 0) << QPointF(-0.0, -0.0) << 270.0;
}

void TestRecordsHandles::rotation_angle()
{
    QFETCH(QPointF, centre);
    QFETCH(QPointF, point);
    QFETCH(double, angle);

    // The :: is needed because this slot has the same name as the function and hides it inside the
    // class.
    const double result = ::rotation_angle(point, centre);
    QCOMPARE(result, angle);
    // Rejects a result of -0.0, which compares equal to 0.0 and so passes the line above. Truly
    // negative angles such as -45 are let through.
    QVERIFY(!std::signbit(result) || result != 0.0);
}

// The range is open at -90 and closed at 270, so straight left has a single value.
void TestRecordsHandles::rotation_angle_stays_in_range()
{
    const auto check = [](double dx, double dy) {
        const double angle = ::rotation_angle(QPointF(dx, dy), QPointF(0, 0));
        return angle > -90.0 && angle <= 270.0;
    };
    // Half-degree steps around one full turn: step 180 is a quarter turn. Rounding keeps most axis
    // directions slightly off zero, as sin(M_PI) is not exactly 0, so the exact axes need the
    // loops below.
    for (int step = 0; step < 720; ++step) {
        const double radians = step * M_PI / 360.0;
        QVERIFY2(check(std::cos(radians), std::sin(radians)), qPrintable(QString::number(step)));
    }
    // Every mix of signed zeros and unit offsets on the axes.
    for (const double dx : { -1.0, -0.0, 0.0, 1.0 }) {
        for (const double dy : { -1.0, -0.0, 0.0, 1.0 })
            QVERIFY2(check(dx, dy), qPrintable(QStringLiteral("%1 %2").arg(dx).arg(dy)));
    }
}

// Each row gives a handle and arrow index, then the complete state expected after the drag,
// including what must not move.
void TestRecordsHandles::sample_handles_data()
{
    QTest::addColumn<HandleType>("handle");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QPointF>("start_pos");
    QTest::addColumn<QPointF>("end_pos");
    QTest::addColumn<QString>("arrows");

    // Must be the same point that sample_handles drags to.
    const QPointF p(99, 77);
    QTest::newRow("start") << HandleType::START << 0 << p << QPointF(10, 10) << QStringLiteral("10,10 20,20");
    // The first tip is kept twice, so end_pos and the first entry of the list move together.
    QTest::newRow("first tip") << HandleType::END << 0 << QPointF(0, 0) << p << QStringLiteral("99,77 20,20");
    // A later tip lives in the list alone; end_pos stays with the first.
    QTest::newRow("second tip") << HandleType::END << 1 << QPointF(0, 0) << QPointF(10, 10)
                                << QStringLiteral("10,10 99,77");
    // An index outside the list, too high or negative, moves end_pos and leaves the list as it is.
    QTest::newRow("index past the arrows")
        << HandleType::END << 5 << QPointF(0, 0) << p << QStringLiteral("10,10 20,20");
    QTest::newRow("negative index") << HandleType::END << -1 << QPointF(0, 0) << p << QStringLiteral("10,10 20,20");
    QTest::newRow("rotation") << HandleType::ROTATION << 0 << QPointF(0, 0) << QPointF(10, 10)
                              << QStringLiteral("10,10 20,20");
    QTest::newRow("body") << HandleType::BODY << 0 << QPointF(0, 0) << QPointF(10, 10) << QStringLiteral("10,10 20,20");
}

void TestRecordsHandles::sample_handles()
{
    QFETCH(HandleType, handle);
    QFETCH(int, arrow);
    QFETCH(QPointF, start_pos);
    QFETCH(QPointF, end_pos);
    QFETCH(QString, arrows);

    const auto sample = two_arrow_sample();
    QVERIFY(sample->offers_move_handle());
    // The centre is passed although no row expects it to matter: a sample has no angle to turn
    // here.
    sample->move_handle_to(handle, QPointF(99, 77), QPointF(1, 1), arrow);
    QCOMPARE(sample->start_pos, start_pos);
    QCOMPARE(sample->end_pos, end_pos);
    QCOMPARE(points_text(sample->end_positions), arrows);
}

// Differs from the sample table in one rule: an index past the arrows moves nothing, not even
// end_pos.
void TestRecordsHandles::zpso_handles_data()
{
    QTest::addColumn<HandleType>("handle");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QPointF>("start_pos");
    QTest::addColumn<QPointF>("end_pos");
    QTest::addColumn<QString>("arrows");

    const QPointF p(99, 77);
    // The row shows start_pos; that position follows it is checked in the test itself.
    QTest::newRow("start moves the box") << HandleType::START << 0 << p << QPointF(10, 10)
                                         << QStringLiteral("10,10 20,20");
    QTest::newRow("first tip") << HandleType::END << 0 << QPointF(0, 0) << p << QStringLiteral("99,77 20,20");
    QTest::newRow("second tip") << HandleType::END << 1 << QPointF(0, 0) << QPointF(10, 10)
                                << QStringLiteral("10,10 99,77");
    QTest::newRow("index past the arrows")
        << HandleType::END << 5 << QPointF(0, 0) << QPointF(10, 10) << QStringLiteral("10,10 20,20");
    QTest::newRow("rotation") << HandleType::ROTATION << 0 << QPointF(0, 0) << QPointF(10, 10)
                              << QStringLiteral("10,10 20,20");
}

void TestRecordsHandles::zpso_handles()
{
    QFETCH(HandleType, handle);
    QFETCH(int, arrow);
    QFETCH(QPointF, start_pos);
    QFETCH(QPointF, end_pos);
    QFETCH(QString, arrows);

    const auto zpso = two_arrow_zpso();
    zpso->move_handle_to(handle, QPointF(99, 77), std::nullopt, arrow);
    QCOMPARE(zpso->start_pos, start_pos);
    // Compared with the expected start in each row, so position and start_pos must agree whichever
    // handle was dragged.
    QCOMPARE(zpso->position, start_pos);
    QCOMPARE(zpso->end_pos, end_pos);
    QCOMPARE(points_text(zpso->end_positions), arrows);

    // A box without arrows has no tip to move.
    const auto bare = ZPSOModel::from_json(json(R"({"position": [0, 0], "end_positions": []})"));
    // Index 0 is already past the end of an empty list, so the rule for indexes past the arrows
    // applies.
    bare->move_handle_to(HandleType::END, QPointF(99, 77), std::nullopt, 0);
    QVERIFY(bare->end_positions.empty());
    // The map gave no end_pos, so this is the value the box had before the drag.
    QCOMPARE(bare->end_pos, QPointF(50, 0));
}

void TestRecordsHandles::rotating_records_data()
{
    QTest::addColumn<QByteArray>("kind");

    // The names are also what the test uses to choose a model. A new one needs its own branch
    // there, as the last else builds a PlanTextModel for whatever is left.
    for (const char *kind : { "text", "plomb", "logo", "shape", "door", "window", "furniture", "plantext" })
        QTest::newRow(kind) << QByteArray(kind);
}

void TestRecordsHandles::rotating_records()
{
    QFETCH(QByteArray, kind);

    // Held as the common base, since annotation and plan models are mixed here and the angle is
    // read by field name.
    std::shared_ptr<Record> record;
    if (kind == "text")
        record = std::make_shared<TextModel>();
    else if (kind == "plomb")
        record = std::make_shared<PlombModel>();
    else if (kind == "logo")
        record = std::make_shared<LogoModel>();
    else if (kind == "shape")
        record = std::make_shared<ShapeModel>();
    else if (kind == "door")
        record = std::make_shared<DoorModel>();
    else if (kind == "window")
        record = std::make_shared<WindowModel>();
    else if (kind == "furniture")
        record = std::make_shared<FurnitureModel>();
    else
        record = std::make_shared<PlanTextModel>();
    QVERIFY(record->offers_move_handle());

    const QPointF centre(100, 100);
    // The pointer is 10 to the right of the centre, so the angle is 90. The next move puts it 10
    // to the left, which gives 270 and shows that the angle is set, not added to.
    record->move_handle_to(HandleType::ROTATION, QPointF(110, 100), centre);
    QCOMPARE(record->get_field("angle"), Json(90.0));
    record->move_handle_to(HandleType::ROTATION, QPointF(90, 100), centre);
    QCOMPARE(record->get_field("angle"), Json(270.0));
    // Without a centre, or with another handle, nothing turns.
    record->move_handle_to(HandleType::ROTATION, QPointF(100, 0));
    // The pointer was straight above (100, 100), which would have given 0 had the record turned.
    QCOMPARE(record->get_field("angle"), Json(270.0));
    record->move_handle_to(HandleType::BODY, QPointF(100, 0), centre);
    record->move_handle_to(HandleType::TOP_LEFT, QPointF(100, 0), centre);
    QCOMPARE(record->get_field("angle"), Json(270.0));
}

// Calling move_handle_to on these kinds is allowed and must do nothing, so a caller need not ask
// offers_move_handle first.
void TestRecordsHandles::kinds_without_handle_rule_change_nothing()
{
    std::vector<std::shared_ptr<Record>> records = {
        std::make_shared<HighlightModel>(),
        std::make_shared<ZoneModel>(),
        std::make_shared<GroupModel>(),
        std::make_shared<WallModel>(),
        std::make_shared<StairsModel>(),
        std::make_shared<DimensionLineModel>(),
        std::make_shared<RoomModel>(),
    };
    for (const auto &record : records) {
        QVERIFY(!record->offers_move_handle());
        // Comparing whole dumps catches a change in any written field, without naming the fields
        // of each kind.
        const Json before = record->to_json();
        // A centre and an arrow index are passed too, so nothing stays unchanged merely for want
        // of an argument.
        for (HandleType handle : { HandleType::START, HandleType::END, HandleType::P1, HandleType::ROTATION })
            record->move_handle_to(handle, QPointF(5, 5), QPointF(0, 0), 0);
        QCOMPARE(record->to_json(), before);
    }
}

QUORVIN_TEST_GUILESS_MAIN(TestRecordsHandles)
#include "test_records_handles.moc"
