/*
 * Checks the shapes, labels and bounds that plan items work out from their records, mostly by
 * building an item straight on a record, with no scene, and comparing its geometry with numbers
 * worked out by hand. The data functions supply records and expected geometry. Several tests then
 * edit the record and call update_from_model(), the step that carries a change into the item. The
 * last test puts every kind in the in-place list through a shared scene check, with the list's
 * index linking data rows to entries. Lengths shown to the user use 50 units to the metre.
 */
#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_furniture_item.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/items/plan_room_item.h"
#include "plan/items/plan_stairs_item.h"
#include "plan/items/plan_text_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "project/plan_models.h"
#include "support/indexed_scene.h"
#include "support/test_registry.h"

#include <QLocale>
#include <QPen>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Allows 0.01 on each axis, enough for expected values written to two decimals, such as 56.57 for
// 56.5685.
bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

// Two opposite corners fix a rectangle, so a wrong size fails here as well as a wrong position.
bool near(const QRectF &a, const QRectF &b)
{
    return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight());
}

// Turns lines into text for a failure message, so a wrong drawing can be read from the test
// output.
QString describe(const QList<QLineF> &lines)
{
    QStringList parts;
    for (const QLineF &line : lines)
        parts << QStringLiteral("(%1,%2)-(%3,%4)").arg(line.x1()).arg(line.y1()).arg(line.x2()).arg(line.y2());
    return parts.join(QLatin1Char(' '));
}

// The label's lines as the user reads them.
QStringList label_lines(const RoomItem &item)
{
    QString text = item.text_item->document()->toPlainText();
    // Line separators are turned into newlines first, so the label splits the same way whichever
    // of the two marks its break.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The default width of 80 puts the ends of the opening at -40 and 40, the numbers used throughout
// the door tests. Position and angle stay at the model's defaults.
std::shared_ptr<DoorModel> door(const QString &style, int hinge, int swing, double width = 80, double thickness = 8)
{
    auto record = std::make_shared<DoorModel>();
    record->door_style = style;
    record->hinge_side = hinge;
    record->swing_side = swing;
    record->width = width;
    record->thickness = thickness;
    return record;
}

std::shared_ptr<FurnitureModel> furniture(const QString &symbol, QPointF at, QSizeF size)
{
    auto record = std::make_shared<FurnitureModel>();
    record->symbol_type = symbol;
    record->x = at.x();
    record->y = at.y();
    record->width = size.width();
    record->height = size.height();
    return record;
}

std::shared_ptr<RoomModel> room(const PointList &points, const QString &name = QStringLiteral("Pièce"))
{
    auto record = std::make_shared<RoomModel>();
    record->points = points;
    record->name = name;
    return record;
}

// An unchecked cast: K must be the type the record was made with. In the list below, each change
// names the same type as the maker beside it.
template <class K> K &as(PlanRecord &record)
{
    return static_cast<K &>(record);
}

// A record drawn between two points.
template <class K> std::shared_ptr<K> between(QPointF p1, QPointF p2)
{
    // K can be any record with p1 and p2; here that is walls, stairs and dimension lines. Other
    // fields keep their defaults.
    auto record = std::make_shared<K>();
    record->p1 = p1;
    record->p2 = p2;
    return record;
}

// One entry for each kind of item: a name, a function that makes a large record and one that
// shrinks it in place. The position in the list is the number a test row carries, so the data
// function and the test must both read this same list.
const std::vector<InPlaceChange<PlanRecord>> &in_place_changes()
{
    // Static, so the list is built on the first call and the returned reference stays valid.
    static const std::vector<InPlaceChange<PlanRecord>> changes = {
        { "wall",
            [] {
                // The wall first spans 1800 on both axes and then 60, so nearly all the area it
                // covered falls outside its new bounds. A Qt item must announce such a change
                // before it happens, or the scene's index keeps the old area.
                auto wall = between<WallModel>({ 100, 100 }, { 1900, 1900 });
                wall->thickness = 20;
                return wall;
            },
            [](PlanRecord &record) { as<WallModel>(record).p2 = { 160, 160 }; } },
        { "stairs",
            [] {
                // Here the start point changes instead of the end: the stairs shrink towards the
                // far corner, from 1800 to 100 on each axis.
                auto stairs = between<StairsModel>({ 100, 1900 }, { 1900, 100 });
                stairs->width = 120;
                return stairs;
            },
            [](PlanRecord &record) { as<StairsModel>(record).p1 = { 1800, 200 }; } },
        { "dimension line", [] { return between<DimensionLineModel>({ 100, 1000 }, { 1900, 1000 }); },
            [](PlanRecord &record) { as<DimensionLineModel>(record).p2 = { 200, 1000 }; } },
        { "door", [] { return door(QStringLiteral("classic"), 0, 0, 1600, 40); },
            [](PlanRecord &record) { as<DoorModel>(record).width = 60; } },
        { "window",
            [] {
                auto window = std::make_shared<WindowModel>();
                window->width = 1600;
                window->thickness = 300;
                return window;
            },
            [](PlanRecord &record) { as<WindowModel>(record).width = 60; } },
        { "furniture", [] { return furniture(QStringLiteral("bathtub"), { 1000, 1000 }, { 1600, 1600 }); },
            [](PlanRecord &record) { as<FurnitureModel>(record).width = as<FurnitureModel>(record).height = 40; } },
        { "room",
            [] {
                // The change also drops a corner, from four points to three, so the outline's size
                // in memory shrinks along with its area.
                return room({ { 100, 100 }, { 1900, 100 }, { 1900, 1900 }, { 100, 1900 } });
            },
            [](PlanRecord &record) {
                as<RoomModel>(record).points = { { 100, 100 }, { 200, 100 }, { 200, 200 } };
            } },
        { "text",
            [] {
                // The words stay the same and the font goes from 160 to 6, so the bounds shrink
                // through the text's layout rather than through a width field.
                auto text = std::make_shared<PlanTextModel>();
                text->x = 100;
                text->y = 100;
                text->text = QStringLiteral("Séjour traversant");
                text->font_size = 160;
                return text;
            },
            [](PlanRecord &record) { as<PlanTextModel>(record).font_size = 6; } },
    };
    return changes;
}

// Sets the default locale for the test's lifetime.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Runs on every way out of the test, including the early return of a failed QCOMPARE, so the
    // locale does not leak into later tests.
    ~ScopedLocale() { QLocale::setDefault(previous_); }

private:
    // A default-made QLocale takes the current default. Members are initialised before the
    // constructor's body runs, so this holds the old locale by the time the body sets the new one.
    QLocale previous_;
};

} // namespace

// Apart from the last test, items here belong to no scene; mapToScene() then works from the item's
// own position and rotation.
class TestPlanItemGeometry : public QObject
{
    Q_OBJECT

private slots:
    void wall_outline_and_bounds_data();
    void wall_outline_and_bounds();
    void stairs_drawing_data();
    void stairs_drawing();
    void dimension_labels_data();
    void dimension_labels();
    void door_leaf_data();
    void door_leaf();
    void door_on_a_vertical_wall();
    void pocket_and_garage_doors();
    void window_frame();
    void furniture_symbols_data();
    void furniture_symbols();
    void furniture_follows_its_record();
    void room_labels_data();
    void room_labels();
    void room_follows_its_record();
    void numbers_keep_a_point_in_every_locale();
    void plan_text_turns_below_its_centre();
    void a_changed_item_leaves_the_scene_whole_data();
    void a_changed_item_leaves_the_scene_whole();
};

// Outlines are listed from p1 to p2 along one side and back along the other, and are compared
// corner by corner, so their order matters. In the thick row the margin is the discs' 20 plus 1
// rather than 10, which gives 21 beyond the ends and 20 + 21 = 41 from the axis.
void TestPlanItemGeometry::wall_outline_and_bounds_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<QRectF>("bounds");
    // Half of 8 puts the sides at -4 and 4; the margin of 10 then gives bounds from -14 to 14
    // across and from -10 to 110 along.
    QTest::newRow("horizontal") << QPointF(0, 0) << QPointF(100, 0) << 8.0
                                << QPolygonF({ { 0, -4 }, { 100, -4 }, { 100, 4 }, { 0, 4 } })
                                << QRectF(QPointF(-10, -14), QPointF(110, 14));
    // The outline turns with the wall: the side that lay towards -y on a horizontal wall now lies
    // towards +x, so the first corner is (5, 0).
    QTest::newRow("vertical") << QPointF(0, 0) << QPointF(0, 100) << 10.0
                              << QPolygonF({ { 5, 0 }, { 5, 100 }, { -5, 100 }, { -5, 0 } })
                              << QRectF(QPointF(-15, -10), QPointF(15, 110));
    // The discs of a wall 40 thick reach 20 past its ends, beyond the usual margin of 10.
    QTest::newRow("thick") << QPointF(0, 0) << QPointF(100, 0) << 40.0
                           << QPolygonF({ { 0, -20 }, { 100, -20 }, { 100, 20 }, { 0, 20 } })
                           << QRectF(QPointF(-21, -41), QPointF(121, 41));
    // The points are 0.0009 apart. So short a wall has no usable direction to offset its sides
    // from, so outline and bounds are expected to be empty.
    QTest::newRow("shorter than 0.001") << QPointF(5, 5) << QPointF(5.0009, 5) << 8.0 << QPolygonF() << QRectF();
}

void TestPlanItemGeometry::wall_outline_and_bounds()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(double, thickness);
    QFETCH(QPolygonF, outline);
    QFETCH(QRectF, bounds);
    auto record = std::make_shared<WallModel>();
    record->p1 = p1;
    record->p2 = p2;
    record->thickness = thickness;
    WallItem item(record);
    const QPolygonF actual = item._get_polygon();
    // Compared before the loop, which indexes both polygons by the expected size.
    QCOMPARE(actual.size(), outline.size());
    for (int i = 0; i < outline.size(); ++i)
        QVERIFY2(near(actual[i], outline[i]), qPrintable(QString::number(i)));
    QVERIFY(near(item.boundingRect(), bounds));
    // The shape, used for hits, is the bare outline. The margin belongs to the bounds alone.
    QCOMPARE(item.shape().boundingRect(), outline.boundingRect());
}

void TestPlanItemGeometry::stairs_drawing_data()
{
    // Along x from the origin, 70 wide.
    QTest::addColumn<double>("length");
    // Step lines lie between treads, so there is one fewer than treads: a length of 100 has five
    // treads and four lines, and none is drawn at either end.
    QTest::addColumn<QList<double>>("step_xs");
    QTest::addColumn<QLineF>("shaft");
    QTest::addColumn<QPolygonF>("head");
    // The arrow is centred and half as long as the stairs, but at most 40: half of 100 is 50, so
    // it runs 40, from 30 to 70. The head's tip is the shaft's end, with its other two points 8
    // back and 4 to each side.
    QTest::newRow("100") << 100.0 << QList<double> { 20, 40, 60, 80 } << QLineF(30, 0, 70, 0)
                         << QPolygonF({ { 70, 0 }, { 62, 4 }, { 62, -4 } });
    // Half of 39 is 19.5, below the limit, so the shaft runs from 9.75 to 29.25 around the middle
    // at 19.5.
    QTest::newRow("39: one tread") << 39.0 << QList<double> {} << QLineF(9.75, 0, 29.25, 0)
                                   << QPolygonF({ { 29.25, 0 }, { 21.25, 4 }, { 21.25, -4 } });
    QTest::newRow("19: no whole tread") << 19.0 << QList<double> {} << QLineF(4.75, 0, 14.25, 0)
                                        << QPolygonF({ { 14.25, 0 }, { 6.25, 4 }, { 6.25, -4 } });
    QTest::newRow("300: arrow at most 40")
        << 300.0 << QList<double> { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280 }
        << QLineF(130, 0, 170, 0) << QPolygonF({ { 170, 0 }, { 162, 4 }, { 162, -4 } });
}

void TestPlanItemGeometry::stairs_drawing()
{
    QFETCH(double, length);
    QFETCH(QList<double>, step_xs);
    QFETCH(QLineF, shaft);
    QFETCH(QPolygonF, head);
    // The width is not set, so the expected sides at 35 and -35 rely on the model's default of 70.
    auto record = std::make_shared<StairsModel>();
    record->p1 = QPointF(0, 0);
    record->p2 = QPointF(length, 0);
    StairsItem item(record);
    const StairsItem::Drawing drawing = item._drawing();
    QCOMPARE(drawing.sides.size(), 4);
    QCOMPARE(drawing.sides[0], QLineF(0, 35, length, 35));
    QCOMPARE(drawing.sides[3], QLineF(length, 35, length, -35));
    // The counts must match before the loop may index the drawn steps.
    QCOMPARE(drawing.steps.size(), step_xs.size());
    for (int i = 0; i < step_xs.size(); ++i) {
        QVERIFY2(near(drawing.steps[i].p1(), QPointF(step_xs[i], 35)), qPrintable(describe(drawing.steps)));
        QVERIFY2(near(drawing.steps[i].p2(), QPointF(step_xs[i], -35)), qPrintable(describe(drawing.steps)));
    }
    QVERIFY(near(drawing.arrow_shaft.p1(), shaft.p1()));
    QVERIFY(near(drawing.arrow_shaft.p2(), shaft.p2()));
    QCOMPARE(drawing.arrow_head.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(near(drawing.arrow_head[i], head[i]));
    // 80 is added beyond both ends and to both sides of the axis, well past the treads at 35.
    QCOMPARE(item.boundingRect(), QRectF(QPointF(-80, -80), QPointF(length + 80, 80)));
}

void TestPlanItemGeometry::dimension_labels_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("label_side"); // which way from the midpoint the label lies
    // The text is the length divided by 50: 100 gives 2.00 m, the diagonal's 141.42 gives 2.83 m
    // and 25 gives 0.50 m.
    QTest::newRow("along x, upright") << QPointF(0, 0) << QPointF(100, 0) << "2.00 m" << 0.0 << QPointF(0, -1);
    QTest::newRow("diagonal, down to the right")
        << QPointF(0, 0) << QPointF(100, 100) << "2.83 m" << 45.0 << QPointF(1, -1);
    // The angle follows p1 to p2 as it stands. A line drawn right to left has 180, so its label is
    // upside down and lies on the +y side.
    QTest::newRow("backwards, turned over") << QPointF(100, 0) << QPointF(0, 0) << "2.00 m" << 180.0 << QPointF(0, 1);
    QTest::newRow("vertical") << QPointF(0, 0) << QPointF(0, 25) << "0.50 m" << 90.0 << QPointF(1, 0);
}

void TestPlanItemGeometry::dimension_labels()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QString, text);
    QFETCH(double, angle);
    QFETCH(QPointF, label_side);
    auto record = std::make_shared<DimensionLineModel>();
    record->p1 = p1;
    record->p2 = p2;
    DimensionLineItem item(record);
    QCOMPARE(item._label_text(), text);
    QCOMPARE(item._label_angle(), angle);
    const QPointF middle = (p1 + p2) / 2.0;
    // The label's own origin must fall on the line's midpoint; the text is then laid out from
    // there.
    QCOMPARE(item._label_transform().map(QPointF(0, 0)), middle);
    // Centred on the midpoint along the line, on the upper side of the line's direction.
    const QRectF label = item._label_scene_rect();
    QVERIFY(!label.isEmpty());
    const QPointF offset = label.center() - middle;
    // The dot product is positive when the label lies on the expected side. The diagonal's side
    // vector is longer than 1, so this is a check of side and rough distance, not an exact offset.
    QVERIFY2(QPointF::dotProduct(offset, label_side) > 5.0,
        qPrintable(QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y())));
    const QPointF along = (p2 - p1) / QLineF(p1, p2).length();
    // Along the line the label's centre may be off by less than 2, which leaves room for
    // differences in font metrics.
    QVERIFY(std::abs(QPointF::dotProduct(offset, along)) < 2.0);
    QVERIFY(item.boundingRect().contains(label));
    // A backwards line gives a rectangle of negative width, so it is normalised before the 30
    // units are added all round.
    QCOMPARE(item.shape().boundingRect(), QRectF(p1, p2).normalized().adjusted(-30, -30, 30, 30));
}

void TestPlanItemGeometry::door_leaf_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("hinge");
    QTest::addColumn<int>("swing");
    QTest::addColumn<QPointF>("hinge_point");
    QTest::addColumn<QPointF>("free_end");
    // The leaf is as long as the door is wide and stands open at 45 degrees: 80 × 0.7071 = 56.57,
    // so from the hinge at 40 it ends at x = 40 - 56.57 = -16.57 and y = 56.57. A swing of -1
    // opens towards +y.
    QTest::newRow("hinge +x, opens to +y") << "classic" << 1 << -1 << QPointF(40, 0) << QPointF(-16.57, 56.57);
    QTest::newRow("hinge -x, opens to +y") << "classic" << -1 << -1 << QPointF(-40, 0) << QPointF(16.57, 56.57);
    QTest::newRow("hinge +x, opens to -y") << "classic" << 1 << 1 << QPointF(40, 0) << QPointF(-16.57, -56.57);
    QTest::newRow("hinge -x, opens to -y") << "classic" << -1 << 1 << QPointF(-40, 0) << QPointF(16.57, -56.57);
    // A style the item does not know is drawn as a classic door, with the same leaf as the first
    // row.
    QTest::newRow("unknown style") << "folding" << 1 << -1 << QPointF(40, 0) << QPointF(-16.57, 56.57);
}

void TestPlanItemGeometry::door_leaf()
{
    QFETCH(QString, style);
    QFETCH(int, hinge);
    QFETCH(int, swing);
    QFETCH(QPointF, hinge_point);
    QFETCH(QPointF, free_end);
    DoorItem item(door(style, hinge, swing));
    QCOMPARE(item._drawn_style(), QStringLiteral("classic"));
    QVERIFY(near(item._classic_leaf().p1(), hinge_point));
    QVERIFY(near(item._classic_leaf().p2(), free_end));
    QCOMPARE(item._threshold(), QLineF(-40, 0, 40, 0));
    // Hit 8 on either side of the wall axis, and along the leaf.
    QVERIFY(item.shape().contains(QPointF(-39, 7.5)));
    // Takes a point 95% of the way from hinge to free end, just inside the tip: about (-13.74,
    // 53.74) in the first row.
    QVERIFY(item.shape().contains(free_end * 0.95 + hinge_point * 0.05));
    // The same tip mirrored across the wall must miss, which shows that the side the door does not
    // open to takes no hits.
    QVERIFY(!item.shape().contains(QPointF(free_end.x(), -free_end.y())));
    // The bounds must leave 5 around the shape and 35 above it, where the rotation handle sits.
    QVERIFY(item.boundingRect().contains(item.shape().controlPointRect().adjusted(-5, -35, 5, 5)));
}

void TestPlanItemGeometry::door_on_a_vertical_wall()
{
    auto record = door(QStringLiteral("classic"), 1, -1);
    record->x = 200;
    record->y = 300;
    record->angle = 90;
    DoorItem item(record);
    QCOMPARE(item.pos(), QPointF(200, 300));
    // A quarter turn takes the threshold's end at (-40, 0) to (0, -40), so around (200, 300) it
    // lies at (200, 260).
    QVERIFY(near(item.mapToScene(item._threshold().p1()), QPointF(200, 260)));
    QVERIFY(near(item.mapToScene(item._threshold().p2()), QPointF(200, 340)));
    // A later turn of the record turns the item about its placement point.
    record->angle = 0;
    record->x = 10;
    item.update_from_model();
    // y was left at 300, so with the turn undone the far end is at 10 + 40 = 50 on the same
    // height.
    QVERIFY(near(item.mapToScene(item._threshold().p2()), QPointF(50, 300)));
}

void TestPlanItemGeometry::pocket_and_garage_doors()
{
    DoorItem pocket(door(QStringLiteral("pocket"), 1, -1));
    // The pocket is as wide as the door and runs from 40 beyond the leaf's left end to the middle
    // of the opening. It is 2 thicker than the leaf on both sides: 4 + 2 = 6.
    QCOMPARE(pocket._pocket_rect(), QRectF(QPointF(-80, -6), QPointF(0, 6)));
    QCOMPARE(pocket._leaf_rect(), QRectF(QPointF(-40, -4), QPointF(40, 4)));
    QVERIFY(near(pocket.shape().boundingRect(), QRectF(QPointF(-80, -6), QPointF(40, 6))));
    // The handle is centred over the whole shape, pocket included, and 20 above it: (-80 + 40) / 2
    // = -20 and -6 - 20 = -26.
    QVERIFY(near(pocket._rotation_handle_rect().center(), QPointF(-20, -26)));
    // The pocket stays on the -x side whatever the hinge.
    DoorItem mirrored(door(QStringLiteral("pocket"), -1, 1));
    QCOMPARE(mirrored._pocket_rect(), pocket._pocket_rect());
    // In a wall 30 thick the mask under a pocket door reaches past the room kept below it.
    DoorItem thick(door(QStringLiteral("pocket"), 1, -1, 80, 30));
    QVERIFY(thick.boundingRect().contains(thick._pocket_background()));

    DoorItem garage(door(QStringLiteral("garage"), -1, 1));
    // A garage door is hit on its leaf alone. Its rails lie outside the shape, so the bounds have
    // to account for them separately.
    QCOMPARE(garage.shape().boundingRect(), QRectF(QPointF(-40, -4), QPointF(40, 4)));
    const QList<QLineF> panels = garage._garage_panels();
    // Three lines split the leaf into four equal panels, 20 wide for a door of 80, at -20, 0 and
    // 20.
    QCOMPARE(panels.size(), 3);
    QCOMPARE(panels[0], QLineF(-20, -4, -20, 4));
    QCOMPARE(panels[2], QLineF(20, -4, 20, 4));
    const QList<QLineF> rails = garage._garage_rails();
    QCOMPARE(rails.size(), 2);
    // The rails reach back a third of the door's width: 80 / 3 = 26.67, towards -y.
    QVERIFY(near(rails[0].p2(), QPointF(-40, -80.0 / 3)));
    QVERIFY(near(rails[1].p2(), QPointF(40, -80.0 / 3)));
    // Rails of a wide door reach past the room kept above the shape; the bounds still hold them.
    DoorItem wide(door(QStringLiteral("garage"), 1, -1, 180));
    // Half of 180 is 90 and a third is 60, so this is the far end of one rail.
    QVERIFY(wide.boundingRect().contains(QPointF(90, -60)));
}

void TestPlanItemGeometry::window_frame()
{
    auto record = std::make_shared<WindowModel>();
    record->width = 100;
    WindowItem item(record);
    // 100 wide around the placement point. The thickness is not set, so the 4 on both sides relies
    // on the model's default of 8.
    QCOMPARE(item._frame_rect(), QRectF(QPointF(-50, -4), QPointF(50, 4)));
    QCOMPARE(item._centre_line(), QLineF(0, -4, 0, 4));
    QCOMPARE(item.shape().boundingRect(), item._frame_rect());
    // 20 above the frame's top edge: -4 - 20 = -24.
    QVERIFY(near(item._rotation_handle_rect().center(), QPointF(0, -24)));
    // An item that paints outside its bounds leaves traces behind when it moves, so the background
    // must fit inside them.
    QVERIFY(item.boundingRect().contains(item._background_rect()));
}

void TestPlanItemGeometry::furniture_symbols_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QList<QRectF>>("ellipses");
    QTest::addColumn<int>("lines");
    // For 30 by 50 the rectangle is 27 by 15 and the ellipse 24 by 35. They meet at y = -10 and
    // together fill the height, 15 + 35 = 50.
    QTest::newRow("wc") << "wc" << 30.0 << 50.0 << QList<QRectF> { QRectF(QPointF(-13.5, -25), QPointF(13.5, -10)) }
                        << QList<QRectF> { QRectF(-12, -10, 24, 35) } << 0;
    QTest::newRow("bathtub") << "bathtub" << 50.0 << 50.0
                             << QList<QRectF> { QRectF(-25, -25, 50, 50), QRectF(QPointF(-20, -20), QPointF(20, 20)) }
                             << QList<QRectF> {} << 0;
    QTest::newRow("sink") << "sink" << 50.0 << 50.0 << QList<QRectF> { QRectF(-25, -25, 50, 50) }
                          << QList<QRectF> { QRectF(-15, -15, 30, 30) } << 0;
    QTest::newRow("kitchen sink") << "kitchen_sink" << 50.0 << 50.0 << QList<QRectF> { QRectF(-25, -25, 50, 50) }
                                  << QList<QRectF> { QRectF(-15, -15, 30, 30) } << 0;
    QTest::newRow("shower") << "shower" << 50.0 << 50.0 << QList<QRectF> { QRectF(-25, -25, 50, 50) }
                            << QList<QRectF> {} << 2;
    // An unknown symbol falls back to a plain rectangle of the record's size.
    QTest::newRow("unknown") << "piano" << 60.0 << 40.0 << QList<QRectF> { QRectF(-30, -20, 60, 40) }
                             << QList<QRectF> {} << 0;
}

void TestPlanItemGeometry::furniture_symbols()
{
    QFETCH(QString, symbol);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QList<QRectF>, rects);
    QFETCH(QList<QRectF>, ellipses);
    QFETCH(int, lines);
    // The drawing depends on the symbol's name and size alone, so no record or item is needed to
    // check it.
    const FurnitureItem::Symbol drawn = FurnitureItem::_symbol(symbol, width, height);
    QCOMPARE(drawn.rects.size(), rects.size());
    for (int i = 0; i < rects.size(); ++i)
        QVERIFY(near(drawn.rects[i], rects[i]));
    QCOMPARE(drawn.ellipses.size(), ellipses.size());
    for (int i = 0; i < ellipses.size(); ++i)
        QVERIFY(near(drawn.ellipses[i], ellipses[i]));
    // Lines are checked by their number, not their position.
    QCOMPARE(int(drawn.lines.size()), lines);
}

void TestPlanItemGeometry::furniture_follows_its_record()
{
    const auto record = furniture(QStringLiteral("wc"), { 100, 100 }, { 30, 50 });
    FurnitureItem item(record);
    QCOMPARE(item.pos(), QPointF(100, 100));
    // The shape is in the item's own coordinates, centred on 0, so it stays the same wherever the
    // record places the symbol.
    QCOMPARE(item.shape().boundingRect(), QRectF(-15, -25, 30, 50));
    // Room for the rotation handle on top and the corner handles all round.
    QCOMPARE(item.boundingRect(), QRectF(QPointF(-25, -60), QPointF(25, 35)));
    record->x = 300;
    record->angle = 45;
    record->width = 60;
    // Position, angle and size all change in the record and reach the item in this one call. y was
    // not edited, so it stays at 100.
    item.update_from_model();
    QCOMPARE(item.pos(), QPointF(300, 100));
    QCOMPARE(item.rotation(), 45.0);
    // The origin is the symbol's centre, so turning leaves that centre in place.
    QCOMPARE(item.transformOriginPoint(), QPointF(0, 0));
    QCOMPARE(item.shape().boundingRect(), QRectF(-30, -25, 60, 50));
}

void TestPlanItemGeometry::room_labels_data()
{
    QTest::addColumn<PointList>("points");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    // A square metre is 50 × 50 = 2500 square units, so 250 × 200 = 50000 gives 20.00. This row
    // and the next list the same corners in opposite order: the area must not turn negative with
    // the direction.
    QTest::newRow("250 x 200, anticlockwise on screen") << PointList { { 0, 0 }, { 0, 200 }, { 250, 200 }, { 250, 0 } }
                                                        << "Pièce" << QStringList { "Pièce", "20.00 m²" };
    QTest::newRow("250 x 200, clockwise on screen") << PointList { { 0, 0 }, { 250, 0 }, { 250, 200 }, { 0, 200 } }
                                                    << "Pièce" << QStringList { "Pièce", "20.00 m²" };
    // 100 × 50 / 2 = 2500 square units, exactly one square metre.
    QTest::newRow("triangle") << PointList { { 0, 0 }, { 100, 0 }, { 0, 50 } } << "Cellier"
                              << QStringList { "Cellier", "1.00 m²" };
    // Fewer than three points enclose nothing, but the room still gets its label, with an area of
    // 0.00.
    QTest::newRow("two points") << PointList { { 0, 0 }, { 100, 100 } } << "Couloir"
                                << QStringList { "Couloir", "0.00 m²" };
    QTest::newRow("no point") << PointList {} << "Vide" << QStringList { "Vide", "0.00 m²" };
    // The name must appear as typed. Were it read as markup, the tag would vanish from the label.
    QTest::newRow("markup in the name") << PointList { { 0, 0 }, { 50, 0 }, { 50, 50 }, { 0, 50 } } << "<i>Salon"
                                        << QStringList { "<i>Salon", "1.00 m²" };
}

void TestPlanItemGeometry::room_labels()
{
    QFETCH(PointList, points);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    RoomItem item(room(points, name));
    QCOMPARE(label_lines(item), lines);
    // As a child of the room's item, the label moves with it and is deleted with it.
    QCOMPARE(item.text_item->parentItem(), &item);
    QVERIFY(item.text_item->font().bold());
    QCOMPARE(item.text_item->font().family(), QStringLiteral("Arial"));
    QCOMPARE(item.text_item->font().pointSize(), 12);
    // Centred on the room's bounds.
    const QRectF label = item.text_item->mapRectToParent(item.text_item->boundingRect());
    QVERIFY(near(label.center(), item.boundingRect().center()));
}

void TestPlanItemGeometry::room_follows_its_record()
{
    auto record = room({ { 0, 0 }, { 250, 0 }, { 250, 200 }, { 0, 200 } });
    RoomItem item(record);
    // Outline and label share an opacity of 200, while the fill uses the same colour at 60.
    QCOMPARE(item.pen().color(), QColor(0x2E, 0xCC, 0x71, 200));
    QCOMPARE(item.pen().style(), Qt::DashLine);
    QCOMPARE(item.pen().widthF(), 2.0);
    QCOMPARE(item.brush().color(), QColor(0x2E, 0xCC, 0x71, 60));
    QCOMPARE(item.text_item->defaultTextColor(), QColor(0x2E, 0xCC, 0x71, 200));

    // One colour change shows in fill, outline and label at once.
    record->color_hex = QStringLiteral("#FF0000");
    // A move recentres the label on the new bounds.
    for (QPointF &point : record->points)
        point += QPointF(1000, 500);
    item.update_from_model();
    QCOMPARE(item.pen().color(), QColor(255, 0, 0, 200));
    QCOMPARE(item.brush().color(), QColor(255, 0, 0, 60));
    QCOMPARE(item.text_item->defaultTextColor(), QColor(255, 0, 0, 200));
    // A room's points are scene coordinates, so moving it changes the polygon and leaves the
    // item's position at 0. Setting a position as well would shift the room twice.
    QCOMPARE(item.pos(), QPointF(0, 0));
    const QRectF label = item.text_item->mapRectToParent(item.text_item->boundingRect());
    // The old centre (125, 100) plus the move of (1000, 500).
    QVERIFY(near(label.center(), QPointF(1125, 600)));
}

void TestPlanItemGeometry::numbers_keep_a_point_in_every_locale()
{
    // Needs a name: an unnamed temporary would be destroyed at the end of the line and put the old
    // locale back before the checks.
    const ScopedLocale french(QLocale(QLocale::French, QLocale::France));
    // Confirms that the default locale now writes a comma; without that, the checks below would
    // prove nothing.
    QCOMPARE(QLocale().toString(2.5, 'f', 2), QStringLiteral("2,50"));
    auto line = std::make_shared<DimensionLineModel>();
    line->p2 = QPointF(125, 0);
    DimensionLineItem item(line);
    // 125 / 50 = 2.50, with p1 left at its default.
    QCOMPARE(item._label_text(), QStringLiteral("2.50 m"));
    RoomItem area(room({ { 0, 0 }, { 250, 0 }, { 250, 200 }, { 0, 200 } }));
    // value(1) gives an empty string if the label has a single line, so the comparison fails
    // instead of reading past the list.
    QCOMPARE(label_lines(area).value(1), QStringLiteral("20.00 m²"));
}

void TestPlanItemGeometry::plan_text_turns_below_its_centre()
{
    auto record = std::make_shared<PlanTextModel>();
    record->x = 100;
    record->y = 100;
    record->angle = 90;
    record->text = QStringLiteral("Entrée");
    record->font_size = 20;
    PlanTextItem item(record);
    QCOMPARE(item.toPlainText(), QStringLiteral("Entrée"));
    QCOMPARE(item.font().family(), QStringLiteral("Arial"));
    QCOMPARE(item.font().pointSize(), 20);
    QCOMPARE(item.defaultTextColor(), QColor(Qt::black));
    const QRectF text = item.text_rect();
    // The text is laid out from its top-left corner, so the middle is half its width and height,
    // and the pivot lies 10 below that. Measuring the text first keeps this independent of the
    // installed font.
    const QPointF pivot(text.width() / 2.0, text.height() / 2.0 + 10.0);
    QCOMPARE(item.transformOriginPoint(), pivot);
    // The pivot stays where it would be unturned: 10 below the centre of the text's box.
    QVERIFY(near(item.mapToScene(pivot), QPointF(100, 100) + pivot));
    QCOMPARE(item.rotation(), 90.0);
    // The rotation handle, ring and pen included, stays inside the bounds.
    const QRectF handle = item._rotation_handle_rect(text);
    // The extra 1 leaves room for the pen around the ring.
    const double radius = item._rotation_handle_visual_radius(text) + 1.0;
    QVERIFY(item.boundingRect().contains(
        QRectF(handle.center() - QPointF(radius, radius), handle.center() + QPointF(radius, radius))));
    QVERIFY(item.boundingRect().contains(handle));
    // A damaged size falls back to the smallest font Qt takes.
    record->font_size = 0;
    item.update_from_model();
    QCOMPARE(item.font().pointSize(), 1);
}

void TestPlanItemGeometry::a_changed_item_leaves_the_scene_whole_data()
{
    // Adds the rows from the shared list, so a new kind of item needs just an entry there.
    add_in_place_change_rows(in_place_changes());
}

void TestPlanItemGeometry::a_changed_item_leaves_the_scene_whole()
{
    QFETCH(int, kind);
    // The row's number picks its entry from the same list. The two functions tell the shared check
    // how a plan item is made from a record and how it is told to follow a change.
    check_in_place_change(
        in_place_changes()[std::size_t(kind)], [](const auto &record) { return create_plan_item(record); },
        [](QGraphicsItem *item) { plan_record_item(item)->update_from_model(); });
}

QUORVIN_TEST_MAIN(TestPlanItemGeometry)
#include "test_plan_item_geometry.moc"
