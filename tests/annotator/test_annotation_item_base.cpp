/*
 * Checks the behaviour shared by annotation items: flags, record replacement, the size and
 * priority of handles, layer visibility and bounds after a change made in place. Most tests drive
 * a TestAnnotationItem made from a sample record and ask it about given rectangles or scene
 * points; the width handles are tested on a bare WidthHandleMixin host without any item. Slots
 * ending in _data fill the rows QTest feeds to the slot of the same name, one call per row. The
 * last test walks the in_place_changes() table by index.
 */
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/base_annotation_item.h"
#include "editor/items/width_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "project/plan_models.h"
#include "support/indexed_scene.h"
#include "support/table_types.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QTest>

#include <functional>

namespace {

// A wall-like host of the width handles.
struct WidthHost : WidthHandleMixin
{
    std::shared_ptr<WallModel> wall = std::make_shared<WallModel>();
    const Record *width_record() const override { return wall.get(); }
    const char *width_attr() const override { return "thickness"; }
};

// The cast is unchecked: a table entry's change must only be given the record its own make
// function returned, or the fields written belong to another type.
template <class K> K &as(AnnotationRecord &record)
{
    return static_cast<K &>(record);
}

const QPointF MIDDLE(1000, 1000);

// A sample's or a box's size and its one arrow tip.
template <class Mark> void reshape_mark(Mark &mark, int box_size, QPointF tip)
{
    mark.box_size = box_size;
    mark.end_pos = tip;
    // The tip is held twice, as the single end_pos and as the one entry of end_positions; both are
    // set so that they agree.
    mark.end_positions = { tip };
}

// Each entry pairs a maker of a large record with a change that shrinks that same object, without
// a copy and without set_model(). Qt's scene index goes stale when an item's bounds change without
// prepareGeometryChange(), which a record shrunk in place makes easy to miss.
const std::vector<InPlaceChange<AnnotationRecord>> &in_place_changes()
{
    static const std::vector<InPlaceChange<AnnotationRecord>> changes = {
        { "sample",
            [] {
                // Box 300 with its tip at (1900, 1900) shrinks to box 20 with the tip at (1030,
                // 1030), so the long arrow goes as well as the box.
                auto sample = make_sample(QStringLiteral("1"), MIDDLE);
                reshape_mark(*sample, 300, { 1900, 1900 });
                return sample;
            },
            [](AnnotationRecord &record) { reshape_mark(as<AnnotationModel>(record), 20, MIDDLE + QPointF(30, 30)); } },
        { "ZPSO box",
            [] {
                // The mirror of the sample: the arrow runs up and left to (100, 100), then ends at
                // (970, 970), so the left and top bounds move the most.
                auto box = make_zpso({}, MIDDLE);
                reshape_mark(*box, 300, { 100, 100 });
                return box;
            },
            [](AnnotationRecord &record) { reshape_mark(as<ZPSOModel>(record), 20, MIDDLE - QPointF(30, 30)); } },
        { "text",
            [] {
                auto text = make_text(QStringLiteral("Plafond fissuré"), MIDDLE);
                text->font_size = 120;
                return text;
            },
            [](AnnotationRecord &record) { as<TextModel>(record).font_size = 6; } },
        { "lead letter",
            [] {
                auto letter = make_plomb(QStringLiteral("B"), MIDDLE);
                letter->font_size = 300;
                return letter;
            },
            [](AnnotationRecord &record) { as<PlombModel>(record).font_size = 6; } },
        { "shape", [] { return make_shape_record(MIDDLE, 1500); },
            [](AnnotationRecord &record) { as<ShapeModel>(record).size = 20; } },
        { "logo", [] { return make_logo_record(MIDDLE, 1500); },
            [](AnnotationRecord &record) { as<LogoModel>(record).width = 20; } },
        { "highlight", [] { return make_highlight_record(QRectF(100, 100, 1800, 1800)); },
            [](AnnotationRecord &record) {
                as<HighlightModel>(record).points = { { 900, 900 }, { 950, 900 }, { 950, 950 }, { 900, 950 } };
            } },
        { "zone", [] { return make_zone_record(QRectF(100, 100, 1800, 1800)); },
            [](AnnotationRecord &record) {
                as<ZoneModel>(record).points = { { 900, 900 }, { 950, 900 }, { 950, 950 }, { 900, 950 } };
            } },
        { "group of shapes",
            [] {
                return make_group({ make_shape_record({ 600, 600 }, 800), make_shape_record({ 1400, 1400 }, 800) });
            },
            [](AnnotationRecord &record) {
                // Only the members are written to; nothing in the group itself changes, so its
                // item has to take the new bounds from them.
                for (const auto &member : as<GroupModel>(record).child_models)
                    as<ShapeModel>(*member).size = 20;
            } },
    };
    return changes;
}

} // namespace

class TestAnnotationItemBase : public QObject
{
    Q_OBJECT

private slots:
    void flags_and_liveness();
    void model_is_replaced_only_by_the_same_kind();
    void handle_sizes_data();
    void handle_sizes();
    void rotation_handle_hit_data();
    void rotation_handle_hit();
    void handles_turn_with_the_item();
    void corner_handles_come_first();
    void width_handles_data();
    void width_handles();
    void width_handles_need_two_points();
    void layer_visibility_data();
    void layer_visibility();
    void a_changed_item_leaves_the_scene_whole_data();
    void a_changed_item_leaves_the_scene_whole();
};

void TestAnnotationItemBase::flags_and_liveness()
{
    const auto record = make_sample(QStringLiteral("1"));
    auto *item = new TestAnnotationItem(record);
    QVERIFY(item->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    // Records move through commands only, never because Qt dragged the item.
    QVERIFY(!item->flags().testFlag(QGraphicsItem::ItemIsMovable));
    // Qt's device cache would cut off the shadow, drawn past the bounds: the item keeps its own.
    QCOMPARE(item->cacheMode(), QGraphicsItem::NoCache);
    QCOMPARE(item->displayed_record().get(), record.get());
    // The guard must notice the plain delete by itself; nothing resets it here. The item is on the
    // heap and was put in no scene, so this delete is its only one.
    GraphicsItemPointer<QGraphicsItem> guard(item);
    QVERIFY(guard);
    delete item;
    QVERIFY(!guard);
}

void TestAnnotationItemBase::model_is_replaced_only_by_the_same_kind()
{
    const auto record = make_sample(QStringLiteral("1"));
    TestAnnotationItem item(record);
    // The new position is written to a copy, so the item can end up at (70, 80) only by taking the
    // new record.
    const auto copy = record->deep_copy();
    copy->start_pos = QPointF(70, 80);
    // A record of another kind and a null one are both refused, and the pointer check shows that a
    // refusal leaves the old record in place.
    QVERIFY(!item.set_model(make_text(QStringLiteral("t"))));
    QVERIFY(!item.set_model(nullptr));
    QCOMPARE(item.model().get(), record.get());
    QVERIFY(item.set_model(copy));
    item.update_from_model();
    QCOMPARE(item.pos(), QPointF(70, 80));
}

void TestAnnotationItemBase::handle_sizes_data()
{
    QTest::addColumn<QRectF>("reference");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("corner");
    // An empty reference gets 6 and 8, not the 3 and 6 of the smallest rectangle, so it is a case
    // of its own.
    QTest::newRow("empty") << QRectF() << 6.0 << 8.0;
    QTest::newRow("short side 10") << QRectF(0, 0, 10, 50) << 3.0 << 6.0;
    QTest::newRow("short side 50") << QRectF(0, 0, 80, 50) << 6.0 << 10.0;
    QTest::newRow("short side 100") << QRectF(0, 0, 100, 300) << 8.0 << 16.0;
}

void TestAnnotationItemBase::handle_sizes()
{
    QFETCH(QRectF, reference);
    QFETCH(double, radius);
    QFETCH(double, corner);
    TestAnnotationItem item(make_sample(QStringLiteral("1")));
    QCOMPARE(item._rotation_handle_visual_radius(reference), radius);
    QCOMPARE(item._resize_handle_visual_size(reference), corner);
    // The hit square stays 16 wide whatever is drawn.
    QCOMPARE(item._rotation_handle_rect(reference).width(), 16.0);
    for (const auto &[handle, square] : item._get_resize_handles_rects(reference))
        QCOMPARE(square.size(), QSizeF(16, 16));
}

void TestAnnotationItemBase::rotation_handle_hit_data()
{
    // Item at (100, 100), reference (-10, -10, 20, 20): the handle's centre is 30 above the
    // top edge, at scene (100, 60), and its hit square spans 92..108 by 52..68.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<HandleType>>("expected");
    QTest::newRow("centre") << QPointF(100, 60) << std::optional(HandleType::ROTATION);
    // The edge itself counts as a hit, and half a unit further, at 108.5, does not.
    QTest::newRow("right edge") << QPointF(108, 60) << std::optional(HandleType::ROTATION);
    QTest::newRow("top-left corner") << QPointF(92, 52) << std::optional(HandleType::ROTATION);
    QTest::newRow("just outside") << QPointF(108.5, 60) << no_handle();
    QTest::newRow("body") << QPointF(95, 105) << std::optional(HandleType::BODY);
    // At y 80 the point is 12 below the hit square, which ends at 68, and 10 above the body, which
    // starts at 90.
    QTest::newRow("between") << QPointF(100, 80) << no_handle();
}

void TestAnnotationItemBase::rotation_handle_hit()
{
    QFETCH(QPointF, point);
    QFETCH(std::optional<HandleType>, expected);
    TestAnnotationItem item(make_sample(QStringLiteral("1"), QPointF(100, 100)));
    QCOMPARE(item.resolve_rotation_or_body_handle(point, std::nullopt, item.boundingRect()), expected);
}

void TestAnnotationItemBase::handles_turn_with_the_item()
{
    TestAnnotationItem item(make_sample(QStringLiteral("1"), QPointF(100, 100)));
    // The handle sits 40 above the item's position, so a quarter turn moves it from (100, 60) to
    // (140, 100); the old place then lies outside both the handle and the body.
    item.setRotation(90);
    // Turned a quarter clockwise, the handle stands to the right of the item on screen.
    QCOMPARE(item.resolve_rotation_or_body_handle(QPointF(140, 100), std::nullopt, item.boundingRect()),
        std::optional(HandleType::ROTATION));
    QCOMPARE(item.resolve_rotation_or_body_handle(QPointF(100, 60), std::nullopt, item.boundingRect()), no_handle());
}

void TestAnnotationItemBase::corner_handles_come_first()
{
    TestAnnotationItem item(make_sample(QStringLiteral("1"), QPointF(0, 0)));
    // Each square is 16 wide and centred on its corner, so the top-left one spans -18 to -2 and
    // takes (-8, -8), while (0, 0) lies 2 short of every square on both axes and falls to the
    // body.
    const QRectF reference(-10, -10, 20, 20);
    const auto rects = item._get_resize_handles_rects(reference);
    QCOMPARE(rects.size(), std::size_t(4));
    QCOMPARE(rects[0].first, HandleType::TOP_LEFT);
    QCOMPARE(rects[1].first, HandleType::TOP_RIGHT);
    QCOMPARE(rects[2].first, HandleType::BOTTOM_LEFT);
    QCOMPARE(rects[3].first, HandleType::BOTTOM_RIGHT);
    QCOMPARE(rects[3].second.center(), QPointF(10, 10));
    // A corner wins over the body it overlaps.
    QCOMPARE(item.resize_rotation_or_body_handle(QPointF(-8, -8), reference), std::optional(HandleType::TOP_LEFT));
    QCOMPARE(item.resize_rotation_or_body_handle(QPointF(0, 0), reference), std::optional(HandleType::BODY));
}

void TestAnnotationItemBase::width_handles_data()
{
    // Wall from (0, 0) to (100, 0), 20 thick: handles at (50, 10) and (50, -10).
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<HandleType>>("current");
    QTest::addColumn<std::optional<HandleType>>("expected");
    QTest::newRow("on a handle") << QPointF(50, 10) << std::optional(HandleType::BODY)
                                 << std::optional(HandleType::WIDTH);
    QTest::newRow("near, no own answer") << QPointF(55, -20) << no_handle() << std::optional(HandleType::WIDTH);
    // The limit is strict: 16 across from (50, 10) no longer counts, and the BODY answer passed in
    // comes back.
    QTest::newRow("distance exactly 16") << QPointF(66, 10) << std::optional(HandleType::BODY)
                                         << std::optional(HandleType::BODY);
    // The 15.5 in the name adds the two offsets from (50, 10), 10 across and 5.5 up; the straight
    // line would be about 11.4.
    QTest::newRow("distance 15.5") << QPointF(60, 4.5) << std::optional(HandleType::BODY)
                                   << std::optional(HandleType::WIDTH);
    // An end point's handle wins even with the pointer right on a width handle.
    QTest::newRow("end point kept") << QPointF(50, 10) << std::optional(HandleType::P1)
                                    << std::optional(HandleType::P1);
    QTest::newRow("far") << QPointF(0, 0) << no_handle() << no_handle();
}

void TestAnnotationItemBase::width_handles()
{
    QFETCH(QPointF, point);
    QFETCH(std::optional<HandleType>, current);
    QFETCH(std::optional<HandleType>, expected);
    WidthHost host;
    // The handles stand at the middle of the wall, half the thickness to each side: the middle is
    // (50, 0), and 20 / 2 gives 10 and -10.
    host.wall->p1 = QPointF(0, 0);
    host.wall->p2 = QPointF(100, 0);
    host.wall->thickness = 20;
    const auto positions = host._width_handle_positions();
    QVERIFY(positions);
    QCOMPARE(positions->first, QPointF(50, 10));
    QCOMPARE(positions->second, QPointF(50, -10));
    QCOMPARE(host.resolve_width_handle(point, current), expected);
}

void TestAnnotationItemBase::width_handles_need_two_points()
{
    WidthHost host;
    // Two equal points give the wall no direction, and so no side to put a handle on; the answer
    // passed in then comes back unchanged, set or not.
    host.wall->p1 = QPointF(30, 30);
    host.wall->p2 = QPointF(30, 30);
    host.wall->thickness = 20;
    QVERIFY(!host._width_handle_positions());
    QCOMPARE(host.resolve_width_handle(QPointF(30, 30), HandleType::BODY), std::optional(HandleType::BODY));
    QCOMPARE(host.resolve_width_handle(QPointF(30, 30), no_handle()), no_handle());
}

void TestAnnotationItemBase::layer_visibility_data()
{
    QTest::addColumn<QString>("layer_id");
    QTest::addColumn<bool>("visible");
    QTest::newRow("visible layer") << "A" << true;
    QTest::newRow("hidden layer") << "B" << false;
    // No record names a layer that does not exist; one that would is not shown.
    QTest::newRow("layer not in the list") << "Z" << false;
    QTest::newRow("empty id is the default layer, hidden") << "" << false;
}

void TestAnnotationItemBase::layer_visibility()
{
    QFETCH(QString, layer_id);
    QFETCH(bool, visible);
    // The default layer is hidden so that the empty-id row tells a real lookup from a plain
    // visible fallback.
    LayerRecord hidden_default = LayerRecord::make_default();
    hidden_default.visible = false;
    const LayerList layers { hidden_default, { "A", "Calque A", true, {} }, { "B", "Calque B", false, {} } };
    const auto record = make_sample(QStringLiteral("1"));
    record->layer_id = layer_id;
    TestAnnotationItem item(record);
    item.update_visibility(layers);
    QCOMPARE(item.isVisible(), visible);
    // Before a project has layers, the default layer counts as visible, and no other exists.
    item.update_visibility({});
    // With an empty list the rows turn round: only the empty id is visible, and "A", shown a
    // moment ago, is hidden.
    QCOMPARE(item.isVisible(), layer_id.isEmpty());
}

void TestAnnotationItemBase::a_changed_item_leaves_the_scene_whole_data()
{
    add_in_place_change_rows(in_place_changes());
}

void TestAnnotationItemBase::a_changed_item_leaves_the_scene_whole()
{
    QFETCH(int, kind);
    check_in_place_change(
        in_place_changes()[std::size_t(kind)], [](const auto &record) { return create_annotation_item(record, nullptr); },
        [](QGraphicsItem *item) { annotation_item_of(item)->update_from_model(); });
}

QUORVIN_TEST_MAIN(TestAnnotationItemBase)
#include "test_annotation_item_base.moc"
