/*
 * Checks the geometry behind dragging handles and moving records, without any window or scene. The
 * resize tests go from a handle to its fixed opposite corner, from anchor and pointer to a new
 * rectangle, and from there to plan coordinates. The move test passes several record types to
 * apply_move_to_model() and reads the changed values from the returned Json. The last test turns a
 * pointer position into a width measured across a line.
 */
#include "editor/tools/transform_logic.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "project/record_conversions.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTransform>

#include <optional>

// Test columns store their values in QVariant-like form, which needs both types to be known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<QPointF>)
Q_DECLARE_METATYPE(HandleType)

namespace {

QPointF point_of(const Json &value)
{
    // The expected points in the move test all differ from (0, 0), so a point left at its initial
    // value cannot pass for a converted one.
    QPointF point;
    record_conversion::point_from(value, point);
    return point;
}

} // namespace

class TestTransformLogic : public QObject
{
    Q_OBJECT

private slots:
    void anchor_is_the_opposite_corner_data();
    void anchor_is_the_opposite_corner();
    void resize_spans_anchor_and_pointer_data();
    void resize_spans_anchor_and_pointer();
    void plan_resize_maps_the_shift_through_the_item_data();
    void plan_resize_maps_the_shift_through_the_item();
    void moved_values_by_kind();
    void width_from_the_pointer_data();
    void width_from_the_pointer();
};

void TestTransformLogic::anchor_is_the_opposite_corner_data()
{
    QTest::addColumn<HandleType>("handle");
    QTest::addColumn<std::optional<QPointF>>("anchor");
    QTest::addColumn<bool>("resize");
    // The rectangle (0, 0)-(100, 50).
    QTest::newRow("top left") << HandleType::TOP_LEFT << std::optional<QPointF>(QPointF(100, 50)) << true;
    // With sides of 100 and 50, the four corners have distinct coordinates, and swapping x with y
    // or left with right shows up.
    QTest::newRow("top right") << HandleType::TOP_RIGHT << std::optional<QPointF>(QPointF(0, 50)) << true;
    QTest::newRow("bottom left") << HandleType::BOTTOM_LEFT << std::optional<QPointF>(QPointF(100, 0)) << true;
    QTest::newRow("bottom right") << HandleType::BOTTOM_RIGHT << std::optional<QPointF>(QPointF(0, 0)) << true;
    // The remaining handles move, turn or reshape without a fixed corner, so they give an empty
    // optional and do not count as resize handles.
    for (HandleType other : { HandleType::BODY, HandleType::ROTATION, HandleType::START, HandleType::END,
             HandleType::P1, HandleType::P2, HandleType::WIDTH })
        QTest::newRow(qPrintable(handle_type_text(other))) << other << std::optional<QPointF>() << false;
}

void TestTransformLogic::anchor_is_the_opposite_corner()
{
    QFETCH(HandleType, handle);
    QFETCH(std::optional<QPointF>, anchor);
    QFETCH(bool, resize);
    QCOMPARE(TransformLogic::compute_anchor_point(QRectF(0, 0, 100, 50), handle), anchor);
    QCOMPARE(TransformLogic::is_resize_handle(handle), resize);
}

void TestTransformLogic::resize_spans_anchor_and_pointer_data()
{
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("shift");
    // The initial centre is (0, 0) for every row, so the shift is the new centre.
    QTest::newRow("pointer past the anchor, up and left")
        << QPointF(10, 10) << QPointF(-30, 40) << QRectF(-30, 10, 40, 30) << QSizeF(40, 30) << QPointF(-10, 25);
    // The rectangle may shrink to nothing, but the reported size is kept at 1 x 1 or more so that
    // a record never gets a zero size.
    QTest::newRow("pointer on the anchor")
        << QPointF(5, 5) << QPointF(5, 5) << QRectF(5, 5, 0, 0) << QSizeF(1, 1) << QPointF(5, 5);
    // From (-25, -25) to (55, 5) gives a width of 80 and a height of 30, with the centre at (15,
    // -10).
    QTest::newRow("bottom-right corner dragged out")
        << QPointF(-25, -25) << QPointF(55, 5) << QRectF(-25, -25, 80, 30) << QSizeF(80, 30) << QPointF(15, -10);
    QTest::newRow("top-left corner dragged in")
        << QPointF(25, 25) << QPointF(15, 20) << QRectF(15, 20, 10, 5) << QSizeF(10, 5) << QPointF(20, 22.5);
    // Only the size is raised to 1; the centre still comes from the flat rectangle, so y stays 0
    // and not 0.5.
    QTest::newRow("flat: one side kept at 1")
        << QPointF(0, 0) << QPointF(30, 0) << QRectF(0, 0, 30, 0) << QSizeF(30, 1) << QPointF(15, 0);
}

void TestTransformLogic::resize_spans_anchor_and_pointer()
{
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, pointer);
    QFETCH(QRectF, rect);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, shift);
    // None of the expected values depends on the initial size passed last; the result follows from
    // the anchor, the pointer and the initial centre.
    const auto result = TransformLogic::compute_resize(anchor, pointer, QPointF(0, 0), QSizeF(50, 50));
    QCOMPARE(result.new_rect_local, rect);
    QCOMPARE(result.new_center_local, rect.center());
    QCOMPARE(result.new_size, size);
    QCOMPARE(result.delta_center_local, shift);
}

void TestTransformLogic::plan_resize_maps_the_shift_through_the_item_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // A 100 x 40 item at (500, 300); anchor at its top-left corner, pointer 20 to the right of
    // its bottom-right corner: 120 x 40, local centre shift (10, 0).
    QTest::newRow("unturned") << 0.0 << 510.0 << 300.0;
    // The local shift (10, 0) turned by 90 degrees becomes (0, 10) in plan coordinates, which
    // moves the centre from (500, 300) to (500, 310).
    QTest::newRow("turned 90") << 90.0 << 500.0 << 310.0;
    QTest::newRow("turned 180") << 180.0 << 490.0 << 300.0;
    QTest::newRow("turned -90") << -90.0 << 500.0 << 290.0;
}

void TestTransformLogic::plan_resize_maps_the_shift_through_the_item()
{
    QFETCH(double, angle);
    QFETCH(double, x);
    QFETCH(double, y);
    QTransform item;
    // QTransform applies the call written last to a point first, so the item turns about its own
    // centre and is then moved. In the other order a 90 degree turn would carry the centre to
    // (-300, 500).
    item.translate(500, 300).rotate(angle);
    // Anchor and pointer are in item coordinates, and the callback maps the new local centre to
    // the plan. The other numbers are the item's old centre and size.
    const auto result = TransformLogic::compute_resize_for_plan_item(QPointF(-50, -20), QPointF(70, 20), 500, 300, 100,
        40, [&item](const QPointF &local) { return item.map(local); });
    QCOMPARE(result.new_width, 120.0);
    QCOMPARE(result.new_height, 40.0);
    // The small tolerance covers rounding in the rotation; the sizes above involve no rotation and
    // are compared directly.
    QVERIFY(qAbs(result.new_x - x) < 1e-9);
    QVERIFY(qAbs(result.new_y - y) < 1e-9);
}

void TestTransformLogic::moved_values_by_kind()
{
    const QPointF delta(10, -5);

    ZPSOModel box;
    box.position = QPointF(999, 999); // stale: the moved start point wins
    box.start_pos = QPointF(100, 100);
    box.end_pos = QPointF(150, 150);
    box.end_positions = { QPointF(150, 150), QPointF(160, 90) };
    // The result holds new values for the caller to apply. The position is taken from the moved
    // start point, (110, 95), and not from 999 plus the shift.
    const Json zpso = TransformLogic::apply_move_to_model(box, delta, QStringLiteral("start_end"));
    QCOMPARE(point_of(zpso["start_pos"]), QPointF(110, 95));
    QCOMPARE(point_of(zpso["end_pos"]), QPointF(160, 145));
    QCOMPARE(point_of(zpso["position"]), QPointF(110, 95));
    // Every extra end point moves by the same shift: (160, 90) becomes (170, 85).
    QCOMPARE(point_of(zpso["end_positions"][1]), QPointF(170, 85));
    QCOMPARE(box.start_pos, QPointF(100, 100)); // the record itself is left alone

    AnnotationModel sample;
    sample.start_pos = QPointF(1, 1);
    sample.end_pos = QPointF(2, 2);
    sample.end_positions.clear();
    const Json probe = TransformLogic::apply_move_to_model(sample, delta, QStringLiteral("start_end"));
    // An empty list produces no key at all, rather than an empty array. A plain AnnotationModel
    // gets no "position" key either, unlike the ZPSO record above.
    QVERIFY(!probe.contains("end_positions"));
    QVERIFY(!probe.contains("position"));

    ShapeModel shape;
    shape.position = QPointF(5, 5);
    QCOMPARE(point_of(TransformLogic::apply_move_to_model(shape, delta, QStringLiteral("position"))["position"]),
        QPointF(15, 0));
    // A kind that does not suit the record gives an empty result, and so does leaving the kind out
    // for a shape.
    QVERIFY(TransformLogic::apply_move_to_model(shape, delta, QStringLiteral("points")).empty());
    QVERIFY(TransformLogic::apply_move_to_model(shape, delta, QStringLiteral("start_end")).empty());
    QVERIFY(TransformLogic::apply_move_to_model(shape, delta).empty());

    HighlightModel highlight;
    highlight.points = { QPointF(0, 0), QPointF(4, 4) };
    // Freehand points are returned as a whole list in their old order, each shifted by the same
    // amount.
    const Json points = TransformLogic::apply_move_to_model(highlight, delta, QStringLiteral("points"))["points"];
    QCOMPARE(point_of(points[0]), QPointF(10, -5));
    QCOMPARE(point_of(points[1]), QPointF(14, -1));

    WallModel wall;
    wall.p1 = QPointF(0, 0);
    wall.p2 = QPointF(100, 0);
    const Json ends = TransformLogic::apply_move_to_model(wall, delta, QStringLiteral("p1_p2"));
    QCOMPARE(point_of(ends["p1"]), QPointF(10, -5));
    QCOMPARE(point_of(ends["p2"]), QPointF(110, -5));

    DoorModel door;
    door.x = 40;
    door.y = 60;
    // A door stores its place as two plain numbers, so the result has "x" and "y" instead of a
    // point: 40 + 10 and 60 - 5.
    const Json xy = TransformLogic::apply_move_to_model(door, delta, QStringLiteral("x_y"));
    QCOMPARE(xy["x"].get<double>(), 50.0);
    QCOMPARE(xy["y"].get<double>(), 55.0);
    QVERIFY(TransformLogic::apply_move_to_model(door, delta, QStringLiteral("p1_p2")).empty());
}

void TestTransformLogic::width_from_the_pointer_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<double>("width");
    // The width is twice the pointer's distance from the line, so 12 away gives 24: the wall grows
    // equally on both sides of its axis.
    QTest::newRow("above a horizontal wall") << QPointF(30, 12) << QPointF(0, 0) << QPointF(100, 0) << 24.0;
    // The distance is taken to the endless line, not to the segment: x = 300 lies far past the
    // end, yet only the 7 across counts. The side does not matter either.
    QTest::newRow("below it, beyond its end") << QPointF(300, -7) << QPointF(0, 0) << QPointF(100, 0) << 14.0;
    QTest::newRow("vertical wall") << QPointF(-5, 50) << QPointF(0, 0) << QPointF(0, 100) << 10.0;
    // The point (0, 10) is 10 / sqrt(2) from the diagonal, which equals sqrt(50), so the width is
    // about 14.14.
    QTest::newRow("diagonal wall") << QPointF(0, 10) << QPointF(0, 0) << QPointF(10, 10) << 2.0 * std::sqrt(50.0);
    QTest::newRow("on the line") << QPointF(50, 0) << QPointF(0, 0) << QPointF(100, 0) << 0.0;
    // Two equal end points give no direction to measure across, and the result must be 0 instead
    // of a division by a zero length.
    QTest::newRow("no length") << QPointF(30, 12) << QPointF(5, 5) << QPointF(5, 5) << 0.0;
}

void TestTransformLogic::width_from_the_pointer()
{
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(double, width);
    QVERIFY(qAbs(TransformLogic::compute_width_from_mouse(pointer, p1, p2) - width) < 1e-9);
}

QUORVIN_TEST_MAIN(TestTransformLogic)
#include "test_transform_logic.moc"
