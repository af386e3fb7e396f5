/*
 * Builds plan items from hand-made records and checks which handle, if any, get_handle_at reports
 * for a point given in scene coordinates. The helpers at the top fill in the records; the _data
 * slots pair records with points whose answers follow from the geometry, and the slots of the same
 * name build an item and compare. The first two tests cover what the items have in common: their
 * flags, their lifetime and their link to the record. Item and record share one object, so a
 * change to the record is followed by update_from_model before the item is asked again.
 */
#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_furniture_item.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_room_item.h"
#include "plan/items/plan_stairs_item.h"
#include "plan/items/plan_text_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "project/plan_models.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QTest>

#include <memory>

namespace {

using OptionalHandle = std::optional<HandleType>;

// x and y are the centre of the piece, not a corner: 50 by 50 at (100, 100) spans 75 to 125 on
// both axes. The angle is in degrees and turns the piece about that centre.
std::shared_ptr<FurnitureModel> furniture(
    const QString &symbol, double x, double y, double w, double h, double angle = 0)
{
    auto record = std::make_shared<FurnitureModel>();
    record->symbol_type = symbol;
    record->x = x;
    record->y = y;
    record->width = w;
    record->height = h;
    record->angle = angle;
    return record;
}

// p1 and p2 lie on the wall's middle line, so a thickness of 8 between (0, 0) and (100, 0) puts
// the long sides at y = -4 and y = 4.
std::shared_ptr<WallModel> wall(QPointF p1, QPointF p2, double thickness)
{
    auto record = std::make_shared<WallModel>();
    record->p1 = p1;
    record->p2 = p2;
    record->thickness = thickness;
    return record;
}

// width is the full breadth across the line from p1 to p2: 70 reaches 35 to either side, so (20,
// 20) hits such a flight and (20, 40) misses it.
std::shared_ptr<StairsModel> stairs(QPointF p1, QPointF p2, double width)
{
    auto record = std::make_shared<StairsModel>();
    record->p1 = p1;
    record->p2 = p2;
    record->width = width;
    return record;
}

std::shared_ptr<DimensionLineModel> dimension(QPointF p1, QPointF p2)
{
    auto record = std::make_shared<DimensionLineModel>();
    record->p1 = p1;
    record->p2 = p2;
    return record;
}

// One record of every plan kind, with its defaults.
std::vector<std::shared_ptr<PlanRecord>> one_of_each_kind()
{
    auto text = std::make_shared<PlanTextModel>();
    auto room = std::make_shared<RoomModel>();
    room->points = { { 0, 0 }, { 100, 0 }, { 100, 100 } };
    // The order matters to model_is_the_project_record, which picks records by index: 0 must stay
    // the wall, 1 a record of another kind and 6 the text. Add new kinds at the end.
    std::vector<std::shared_ptr<PlanRecord>> records { wall({ 0, 0 }, { 100, 0 }, 8), stairs({ 0, 0 }, { 100, 0 }, 70),
        dimension({ 0, 0 }, { 100, 0 }), std::make_shared<DoorModel>(), std::make_shared<WindowModel>(),
        furniture("wc", 0, 0, 30, 50), text, room };
    // find_plan_item looks items up by record id, so each record needs its own before it goes into
    // a scene.
    for (const auto &record : records)
        record->set_field("id", new_record_id().toStdString());
    return records;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data. Such a slot runs first
// and fills a table, and the slot with the same name before the suffix then runs once per row, so
// a renamed pair must change together.
class TestPlanItemHandles : public QObject
{
    Q_OBJECT

private slots:
    void every_kind_is_selectable_not_movable_and_live();
    void model_is_the_project_record();
    void furniture_handles_data();
    void furniture_handles();
    void two_point_handles_data();
    void two_point_handles();
    void zero_length_wall_has_no_width_handles();
    void opening_handles_data();
    void opening_handles();
    void plan_text_handles();
    void rooms_offer_no_handle();
};

void TestPlanItemHandles::every_kind_is_selectable_not_movable_and_live()
{
    for (const auto &record : one_of_each_kind()) {
        // Building the QByteArray from pointer and length gives a zero-terminated copy, which
        // QVERIFY2 needs for its message. It names the kind that failed, since the loop itself
        // leaves no trace in the output.
        const QByteArray kind(plan_tag(record->kind()).data(), qsizetype(plan_tag(record->kind()).size()));
        // The item never enters a scene, so nothing else owns it and the loop has to delete it.
        QGraphicsItem *item = create_plan_item(record);
        QVERIFY2(item, kind);
        QVERIFY2(item->flags().testFlag(QGraphicsItem::ItemIsSelectable), kind);
        // A press the edit tool hands to the view may select, never drag behind the record's back.
        QVERIFY2(!item->flags().testFlag(QGraphicsItem::ItemIsMovable), kind);
        // Compares addresses, not contents: an item holding an equal copy would fail here.
        QCOMPARE(plan_record_of_item(item).get(), record.get());
        // The guard must turn null by itself once the item is deleted; a plain pointer would keep
        // the old address and could not be tested.
        GraphicsItemPointer<QGraphicsItem> guard(item);
        QVERIFY2(guard, kind);
        delete item;
        QVERIFY2(!guard, kind);
    }
    // A null record gives a null item, so callers have to check the result before using it.
    QVERIFY(!create_plan_item(nullptr));
}

// Follows one wall through the three ways its link to the record is used: finding the item by id,
// re-reading a record changed in place, and swapping in another record.
void TestPlanItemHandles::model_is_the_project_record()
{
    QGraphicsScene scene;
    const auto records = one_of_each_kind();
    for (const auto &record : records)
        scene.addItem(create_plan_item(record));
    const QString wall_id = plan_record_id(*records[0]);
    QVERIFY(!wall_id.isEmpty());
    // The lookup returns a general item or null. The dynamic_cast keeps null as null, so the check
    // below covers both a missing item and one of the wrong class.
    auto *wall_item = dynamic_cast<WallItem *>(find_plan_item(&scene, wall_id));
    QVERIFY(wall_item);
    QVERIFY(!find_plan_item(&scene, QString()));
    QVERIFY(!find_plan_item(&scene, QStringLiteral("no such id")));

    // Writing the project's record and re-reading moves what the item shows.
    auto &wall_record = static_cast<WallModel &>(*records[0]);
    // This writes through the shared record, not through the item. Once the item has re-read it,
    // the wall runs from (0, 0) to (0, 200) and P2 answers at its new place.
    wall_record.p2 = QPointF(0, 200);
    wall_item->update_from_model();
    QCOMPARE(wall_item->get_handle_at(QPointF(0, 200)), OptionalHandle(HandleType::P2));

    // A stored state goes in only as the same kind.
    QVERIFY(!wall_item->set_model(records[1]));
    // A null model is refused with false, just like the stairs record above.
    QVERIFY(!wall_item->set_model(nullptr));
    // The copy is a separate object, so moving its p2 leaves the record in the list at (0, 200).
    // From set_model on, the item holds this copy itself, which the address comparison below
    // confirms.
    const auto copy = wall_record.deep_copy();
    copy->p2 = QPointF(300, 0);
    QVERIFY(wall_item->set_model(copy));
    wall_item->update_from_model();
    QCOMPARE(wall_item->model().get(), copy.get());
    QCOMPARE(wall_item->get_handle_at(QPointF(300, 0)), OptionalHandle(HandleType::P2));

    // Index 6 is the text record in the list from one_of_each_kind.
    auto *text_item = dynamic_cast<PlanTextItem *>(find_plan_item(&scene, plan_record_id(*records[6])));
    QVERIFY(text_item);
    QVERIFY(!text_item->set_model(records[0]));
    // Edited through its panel, never on the plan.
    QCOMPARE(text_item->textInteractionFlags(), Qt::NoTextInteraction);
}

void TestPlanItemHandles::furniture_handles_data()
{
    // 50 x 50 at (100, 100): corners at 75 and 125, the rotation handle's centre 20 above the
    // top edge at (100, 55).
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<OptionalHandle>("expected");
    QTest::newRow("top-left corner") << "wc" << 0.0 << QPointF(75, 75) << OptionalHandle(HandleType::TOP_LEFT);
    // The corner sits at (75, 75) and its square reaches 8 units each way, so (83, 83) is the last
    // point that still counts. It also lies inside the body, which shows that corners are tried
    // before BODY.
    QTest::newRow("edge of the corner square")
        << "wc" << 0.0 << QPointF(83, 83) << OptionalHandle(HandleType::TOP_LEFT);
    QTest::newRow("top-right") << "sink" << 0.0 << QPointF(125, 75) << OptionalHandle(HandleType::TOP_RIGHT);
    QTest::newRow("bottom-left") << "sink" << 0.0 << QPointF(70, 130) << OptionalHandle(HandleType::BOTTOM_LEFT);
    QTest::newRow("bottom-right") << "shower" << 0.0 << QPointF(133, 133) << OptionalHandle(HandleType::BOTTOM_RIGHT);
    QTest::newRow("rotation") << "bathtub" << 0.0 << QPointF(100, 55) << OptionalHandle(HandleType::ROTATION);
    QTest::newRow("body") << "bathtub" << 0.0 << QPointF(100, 100) << OptionalHandle(HandleType::BODY);
    // 15 units right of the edge at 125: beyond the body, and level with the middle, so away from
    // the corner squares as well.
    QTest::newRow("outside") << "bathtub" << 0.0 << QPointF(140, 100) << no_handle();
    QTest::newRow("unknown symbol, corners")
        << "piano" << 0.0 << QPointF(125, 125) << OptionalHandle(HandleType::BOTTOM_RIGHT);
    // A quarter turn is clockwise on screen because y grows downwards. The handle's offset (0,
    // -45) from the centre becomes (45, 0), hence (145, 100).
    QTest::newRow("turned, rotation on the right")
        << "wc" << 90.0 << QPointF(145, 100) << OptionalHandle(HandleType::ROTATION);
    QTest::newRow("turned, nothing above") << "wc" << 90.0 << QPointF(100, 55) << no_handle();
    // The names stay with the piece, not with the screen: the top-left offset (-25, -25) turns
    // into (25, -25), so TOP_LEFT now answers at the upper right.
    QTest::newRow("turned, corner") << "wc" << 90.0 << QPointF(125, 75) << OptionalHandle(HandleType::TOP_LEFT);
}

void TestPlanItemHandles::furniture_handles()
{
    QFETCH(QString, symbol);
    QFETCH(double, angle);
    QFETCH(QPointF, point);
    QFETCH(OptionalHandle, expected);
    // The item lives on the stack and in no scene; position and angle alone are enough to map a
    // scene point into it.
    FurnitureItem item(furniture(symbol, 100, 100, 50, 50, angle));
    QCOMPARE(item.get_handle_at(point), expected);
    // The answer does not depend on the selected state.
    item.setSelected(true);
    QCOMPARE(item.get_handle_at(point), expected);
}

void TestPlanItemHandles::two_point_handles_data()
{
    // The column holds the base pointer type, and Qt Test matches types exactly. That is why each
    // row converts its record explicitly: a shared_ptr to WallModel would be a different type.
    QTest::addColumn<std::shared_ptr<PlanRecord>>("record");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<OptionalHandle>("expected");
    const auto thin_wall = wall({ 0, 0 }, { 100, 0 }, 8);
    QTest::newRow("wall, width handle inside")
        << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(50, 4) << OptionalHandle(HandleType::WIDTH);
    // The width handle is centred on the wall's side at (50, 4), and a point counts up to 15 units
    // from it. 19 - 4 = 15 still hits, while the next row's 20 - 4 = 16 does not.
    QTest::newRow("wall, width handle outside")
        << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(50, 19) << OptionalHandle(HandleType::WIDTH);
    QTest::newRow("wall, distance 16") << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(50, 20) << no_handle();
    QTest::newRow("wall, p1") << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(3, 0)
                              << OptionalHandle(HandleType::P1);
    QTest::newRow("wall, p2 corner") << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(104, -4)
                                     << OptionalHandle(HandleType::P2);
    // Inside the strip from y = -4 to 4, yet 20 units from p1 and about 30 from the width handle,
    // so only the body is left.
    QTest::newRow("wall, body") << std::shared_ptr<PlanRecord>(thin_wall) << QPointF(20, 3)
                                << OptionalHandle(HandleType::BODY);
    // The disc on a thick wall's end is drawn but not hit.
    QTest::newRow("wall, rounded end is no body")
        << std::shared_ptr<PlanRecord>(wall({ 0, 0 }, { 100, 0 }, 40)) << QPointF(-15, 0) << no_handle();
    const auto flight = stairs({ 0, 0 }, { 100, 0 }, 70);
    // The handle's centre is (50, 35), half of 70 from the middle line. (45, 45) is about 11.2
    // away, within reach although it lies outside the flight itself.
    QTest::newRow("stairs, width handle")
        << std::shared_ptr<PlanRecord>(flight) << QPointF(45, 45) << OptionalHandle(HandleType::WIDTH);
    QTest::newRow("stairs, body") << std::shared_ptr<PlanRecord>(flight) << QPointF(20, 20)
                                  << OptionalHandle(HandleType::BODY);
    QTest::newRow("stairs, p2") << std::shared_ptr<PlanRecord>(flight) << QPointF(100, 0)
                                << OptionalHandle(HandleType::P2);
    QTest::newRow("stairs, outside") << std::shared_ptr<PlanRecord>(flight) << QPointF(20, 40) << no_handle();
    const auto diagonal = dimension({ 0, 0 }, { 100, 100 });
    // The point is about 57 units from the line, so the body of a dimension line is an area around
    // it and not a narrow strip along it.
    QTest::newRow("dimension, far from a diagonal")
        << std::shared_ptr<PlanRecord>(diagonal) << QPointF(90, 10) << OptionalHandle(HandleType::BODY);
    // The area reaches roughly 30 units past the end points: 129.5 is inside and 131, in the next
    // row, is outside.
    QTest::newRow("dimension, edge of the area")
        << std::shared_ptr<PlanRecord>(diagonal) << QPointF(129.5, 50) << OptionalHandle(HandleType::BODY);
    QTest::newRow("dimension, outside") << std::shared_ptr<PlanRecord>(diagonal) << QPointF(131, 50) << no_handle();
    QTest::newRow("dimension, p1") << std::shared_ptr<PlanRecord>(diagonal) << QPointF(-4, 4)
                                   << OptionalHandle(HandleType::P1);
    // Dimension lines have no width handles: the middle stays body.
    QTest::newRow("dimension, no width") << std::shared_ptr<PlanRecord>(diagonal) << QPointF(50, 50)
                                         << OptionalHandle(HandleType::BODY);
}

void TestPlanItemHandles::two_point_handles()
{
    QFETCH(std::shared_ptr<PlanRecord>, record);
    QFETCH(QPointF, point);
    QFETCH(OptionalHandle, expected);
    std::unique_ptr<QGraphicsItem> item(create_plan_item(record));
    // Items with two end points keep their geometry in scene coordinates. Position and rotation
    // must stay zero, or the end points would be shifted or turned a second time.
    QCOMPARE(item->pos(), QPointF(0, 0));
    QCOMPARE(item->rotation(), 0.0);
    // QGraphicsItem itself has no get_handle_at; plan_record_item gives access to the interface
    // that does.
    QCOMPARE(plan_record_item(item.get())->get_handle_at(point), expected);
}

// A wall without a length has no direction, so there is no side to place width handles on. Its end
// handles still answer, although polygon, shape and bounds are all empty.
void TestPlanItemHandles::zero_length_wall_has_no_width_handles()
{
    // The second end point is only 0.0005 away from p1; a length that small is treated like zero.
    for (const QPointF p2 : { QPointF(30, 30), QPointF(30.0005, 30) }) {
        WallItem item(wall({ 30, 30 }, p2, 8));
        QVERIFY(item._get_polygon().isEmpty());
        QVERIFY(item.shape().isEmpty());
        QVERIFY(item.boundingRect().isEmpty());
        // P1 and P2 sit on the same spot here, and P1 is the one reported.
        QCOMPARE(item.get_handle_at(QPointF(33, 30)), OptionalHandle(HandleType::P1));
        QCOMPARE(item.get_handle_at(QPointF(30, 26)), OptionalHandle(HandleType::P1));
    }
    WallItem point_wall(wall({ 30, 30 }, { 30, 30 }, 8));
    // Where width handles would sit if the wall had a direction.
    QCOMPARE(point_wall.get_handle_at(QPointF(30, 40)), no_handle());
    // Half of 70 would put a width handle at (30, 65), only 5 units from the point asked for
    // below.
    StairsItem point_stairs(stairs({ 30, 30 }, { 30, 30 }, 70));
    QVERIFY(point_stairs.shape().isEmpty());
    QCOMPARE(point_stairs.get_handle_at(QPointF(30, 60)), no_handle());
}

void TestPlanItemHandles::opening_handles_data()
{
    QTest::addColumn<std::shared_ptr<PlanRecord>>("record");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<OptionalHandle>("expected");
    // A window 100 wide in a wall 8 thick: the hit shape is the frame (-50, -4, 100, 8), the
    // rotation handle's centre at (0, -24) in the item.
    auto window = std::make_shared<WindowModel>();
    window->x = 200;
    window->y = 300;
    window->width = 100;
    // The item's origin is the window's centre, so the handle at (0, -24) lands at (200, 300 -
    // 24).
    QTest::newRow("window, rotation") << std::shared_ptr<PlanRecord>(window) << QPointF(200, 276)
                                      << OptionalHandle(HandleType::ROTATION);
    QTest::newRow("window, body") << std::shared_ptr<PlanRecord>(window) << QPointF(245, 303)
                                  << OptionalHandle(HandleType::BODY);
    // In the item this is (45, 6), just past the frame's lower side at 4.
    QTest::newRow("window, outside") << std::shared_ptr<PlanRecord>(window) << QPointF(245, 306) << no_handle();
    // Rows keep a pointer to their record and are read only after the whole table is built.
    // Turning the first window instead of a copy would turn it in the rows above too.
    auto turned = std::make_shared<WindowModel>(*window);
    turned->angle = 90;
    QTest::newRow("turned window, rotation")
        << std::shared_ptr<PlanRecord>(turned) << QPointF(224, 300) << OptionalHandle(HandleType::ROTATION);
    // The window now runs up and down, so 45 units below its centre is still within its half width
    // of 50.
    QTest::newRow("turned window, body along the wall")
        << std::shared_ptr<PlanRecord>(turned) << QPointF(200, 345) << OptionalHandle(HandleType::BODY);
    QTest::newRow("turned window, nothing on the far side")
        << std::shared_ptr<PlanRecord>(turned) << QPointF(176, 300) << no_handle();
    // Pocket door 80 x 8 at the origin: shape x from -80 to 40, y from -6 to 6.
    auto pocket = std::make_shared<DoorModel>();
    pocket->door_style = QStringLiteral("pocket");
    QTest::newRow("pocket, rotation above the whole shape")
        << std::shared_ptr<PlanRecord>(pocket) << QPointF(-20, -26) << OptionalHandle(HandleType::ROTATION);
    // The handle is centred over the full shape, at x = (-80 + 40) / 2 = -20. The middle of the
    // leaf, x = 0, is 20 units off and gets nothing.
    QTest::newRow("pocket, not above the leaf")
        << std::shared_ptr<PlanRecord>(pocket) << QPointF(0, -26) << no_handle();
    QTest::newRow("pocket, in the pocket")
        << std::shared_ptr<PlanRecord>(pocket) << QPointF(-70, 5) << OptionalHandle(HandleType::BODY);
    // (30, 5) is within the outer limits given above but beside the leaf, which ends at y = 4. The
    // hit test follows the outline, not the rectangle around it.
    QTest::newRow("pocket, beside the leaf") << std::shared_ptr<PlanRecord>(pocket) << QPointF(30, 5) << no_handle();
    // Default classic door: the leaf runs from (40, 0) to about (-16.57, 56.57).
    auto classic = std::make_shared<DoorModel>();
    // Nine tenths of the way along the leaf: 0.9 x 56.57 is about 50.9, and 40 - 50.9 = -10.9.
    QTest::newRow("classic, near the leaf end")
        << std::shared_ptr<PlanRecord>(classic) << QPointF(-10.9, 50.9) << OptionalHandle(HandleType::BODY);
    QTest::newRow("classic, across the threshold")
        << std::shared_ptr<PlanRecord>(classic) << QPointF(-39, -7.5) << OptionalHandle(HandleType::BODY);
    // The leaf's point mirrored across the threshold: the door opens to one side only, so nothing
    // is hit here.
    QTest::newRow("classic, far side") << std::shared_ptr<PlanRecord>(classic) << QPointF(-10.9, -50.9) << no_handle();
    auto odd = std::make_shared<DoorModel>(*classic);
    odd->door_style = QStringLiteral("folding");
    QTest::newRow("unknown style, like classic")
        << std::shared_ptr<PlanRecord>(odd) << QPointF(-10.9, 50.9) << OptionalHandle(HandleType::BODY);
    QTest::newRow("garage, body") << std::shared_ptr<PlanRecord>(classic->copy_with({ { "door_style", "garage" } }))
                                  << QPointF(30, 3) << OptionalHandle(HandleType::BODY);
    // The same point that hits the classic leaf; a garage door has no swung leaf there.
    QTest::newRow("garage, no leaf") << std::shared_ptr<PlanRecord>(classic->copy_with({ { "door_style", "garage" } }))
                                     << QPointF(-10.9, 50.9) << no_handle();
}

void TestPlanItemHandles::opening_handles()
{
    QFETCH(std::shared_ptr<PlanRecord>, record);
    QFETCH(QPointF, point);
    QFETCH(OptionalHandle, expected);
    std::unique_ptr<QGraphicsItem> item(create_plan_item(record));
    QCOMPARE(plan_record_item(item.get())->get_handle_at(point), expected);
}

void TestPlanItemHandles::plan_text_handles()
{
    auto record = std::make_shared<PlanTextModel>();
    record->x = 100;
    record->y = 100;
    record->angle = 30;
    PlanTextItem item(record);
    // The size of the text depends on the fonts of the machine, so the points below are measured
    // from this rectangle instead of being fixed numbers.
    const QRectF text = item.text_rect();
    QVERIFY(!text.isEmpty());
    // Takes a point in the item's own upright coordinates and maps it to the scene, so the checks
    // stay readable although the item is turned by 30 degrees.
    const auto at = [&item](double x, double y) { return item.get_handle_at(item.mapToScene(QPointF(x, y))); };
    QCOMPARE(at(text.center().x(), text.top() - 15), OptionalHandle(HandleType::ROTATION));
    QCOMPARE(at(text.center().x() + 7, text.top() - 22), OptionalHandle(HandleType::ROTATION));
    QCOMPARE(at(text.center().x(), text.center().y()), OptionalHandle(HandleType::BODY));
    QCOMPARE(at(text.center().x(), text.top() - 40), no_handle());
    // Three units past the right edge is already outside: the body has no wide margin around the
    // text.
    QCOMPARE(at(text.right() + 3, text.center().y()), no_handle());
}

void TestPlanItemHandles::rooms_offer_no_handle()
{
    auto record = std::make_shared<RoomModel>();
    record->points = { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } };
    RoomItem item(record);
    // Not even BODY is reported, neither in the middle nor, below, on a corner point.
    QCOMPARE(item.get_handle_at(QPointF(50, 50)), no_handle());
    QCOMPARE(item.get_handle_at(QPointF(0, 0)), no_handle());
}

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it has to be
// included after it, at the end.
QUORVIN_TEST_MAIN(TestPlanItemHandles)
#include "test_plan_item_handles.moc"
