/*
 * Renders one plan item at a time into a transparent image and fails if a visible pixel lies
 * outside the bounds declared by the item and its children. Each row is a JSON map that
 * plan_record turns into a record; the test builds a fresh item from it twice, unselected and then
 * selected, because selection adds handles to the drawing. Many rows pick shapes that strain the
 * bounds: thick, tiny, turned, mirrored or reversed ones, and a name wider than its room.
 */
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "project/plan_models.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// The map is taken by value, so the id and default position added here do not reach the caller's
// copy. The type entry must be present, as it decides whether a position is filled in.
std::shared_ptr<PlanRecord> plan_record(Json map)
{
    map["id"] = new_record_id().toStdString();
    // Placed kinds need a position; the rows give one only where it matters.
    const std::string type = map["type"];
    if (type == "door" || type == "window" || type == "furniture" || type == "plantext") {
        if (!map.contains("x"))
            map["x"] = 0.0;
        if (!map.contains("y"))
            map["y"] = 0.0;
    }
    return make_plan_record(map);
}

} // namespace

// Whatever an item paints must lie inside the bounds it declares, or moving or deselecting it
// leaves a trace the scene never repaints.
class TestPlanItemPainting : public QObject
{
    Q_OBJECT

private slots:
    void paints_inside_its_bounds_data();
    void paints_inside_its_bounds();
};

void TestPlanItemPainting::paints_inside_its_bounds_data()
{
    QTest::addColumn<std::shared_ptr<PlanRecord>>("record");
    const auto row = [](const char *name, const Json &map) { QTest::newRow(name) << plan_record(map); };
    row("wall", { { "type", "wall" }, { "p1", { 0, 0 } }, { "p2", { 100, 0 } }, { "thickness", 8.0 } });
    // A thick wall's rounded ends are drawn past p1 and p2, so the bounds have to be wider than
    // the line between them.
    row("thick diagonal wall",
        { { "type", "wall" }, { "p1", { 0, 0 } }, { "p2", { 120, 90 } }, { "thickness", 40.0 } });
    row("thick vertical wall", { { "type", "wall" }, { "p1", { 0, 0 } }, { "p2", { 0, 60 } }, { "thickness", 30.0 } });
    row("stairs", { { "type", "stairs" }, { "p1", { 0, 0 } }, { "p2", { 100, 0 } } });
    // About 39 units long and 40 wide, so the flight is broader than it is long.
    row("short diagonal stairs", { { "type", "stairs" }, { "p1", { 0, 0 } }, { "p2", { 30, 25 } }, { "width", 40.0 } });
    row("dimension line", { { "type", "dimensionline" }, { "p1", { 0, 0 } }, { "p2", { 100, 0 } } });
    row("diagonal dimension line", { { "type", "dimensionline" }, { "p1", { 0, 0 } }, { "p2", { 100, 100 } } });
    // p1 lies to the right of p2. Bounds taken straight from p1 to p2 would have a negative width.
    row("backward dimension line", { { "type", "dimensionline" }, { "p1", { 100, 0 } }, { "p2", { 0, 0 } } });
    // Under 4 units long, so whatever is drawn at its ends is large compared with the line.
    row("tiny dimension line", { { "type", "dimensionline" }, { "p1", { 0, 0 } }, { "p2", { 3, 2 } } });
    row("classic door", { { "type", "door" }, { "x", 200.0 }, { "y", 300.0 }, { "angle", 30.0 } });
    row("mirrored classic door", { { "type", "door" }, { "hinge_side", -1 }, { "swing_side", 1 }, { "angle", 200.0 } });
    row("pocket door in a thick wall",
        { { "type", "door" }, { "door_style", "pocket" }, { "thickness", 30.0 }, { "angle", 90.0 } });
    row("wide garage door", { { "type", "door" }, { "door_style", "garage" }, { "width", 180.0 } });
    row("narrow door", { { "type", "door" }, { "width", 4.0 } });
    row("window", { { "type", "window" }, { "width", 100.0 }, { "angle", 45.0 } });
    row("window in a thick wall", { { "type", "window" }, { "width", 60.0 }, { "thickness", 30.0 } });
    row("wc", { { "type", "furniture" }, { "symbol_type", "wc" }, { "width", 30.0 } });
    row("turned bathtub", { { "type", "furniture" }, { "symbol_type", "bathtub" }, { "x", 50.0 }, { "angle", 45.0 } });
    // At 6 by 6 the piece is smaller than its own handles, so when selected the handles set the
    // bounds.
    row("small sink", { { "type", "furniture" }, { "symbol_type", "sink" }, { "width", 6.0 }, { "height", 6.0 } });
    row("shower", { { "type", "furniture" }, { "symbol_type", "shower" }, { "angle", 90.0 } });
    row("kitchen sink", { { "type", "furniture" }, { "symbol_type", "kitchen_sink" } });
    row("unknown symbol", { { "type", "furniture" }, { "symbol_type", "piano" }, { "width", 60.0 } });
    row("plan text", { { "type", "plantext" }, { "text", "Entrée" }, { "x", 10.0 } });
    row("turned plan text", { { "type", "plantext" }, { "text", "Séjour" }, { "angle", 45.0 } });
    row("empty plan text", { { "type", "plantext" }, { "text", "" } });
    row("room", { { "type", "room" }, { "points", { { 0, 0 }, { 250, 0 }, { 250, 200 }, { 0, 200 } } } });
    // The label is wider than the 20 by 20 room, and it is a child item, so its bounds count as
    // well.
    row("small room with a long name",
        { { "type", "room" }, { "name", "Chambre d'amis du fond" },
            { "points", { { 0, 0 }, { 20, 0 }, { 20, 20 } } } });
}

void TestPlanItemPainting::paints_inside_its_bounds()
{
    QFETCH(std::shared_ptr<PlanRecord>, record);
    QVERIFY(record);
    for (const bool selected : { false, true }) {
        // The plan scene sets no background brush; neither does this one.
        QGraphicsScene scene;
        // Each pass has its own scene, which owns the item and deletes it; the record is shared by
        // both passes.
        QGraphicsItem *item = create_plan_item(record);
        QVERIFY(item);
        scene.addItem(item);
        item->setSelected(selected);
        // Qt ignores setSelected on an item that is not selectable. Without this check the second
        // pass could quietly measure the unselected drawing again.
        QCOMPARE(item->isSelected(), selected);
        // A room's label is a child item with bounds of its own.
        QRectF allowed = item->sceneBoundingRect();
        for (const QGraphicsItem *child : item->childItems())
            allowed |= child->sceneBoundingRect();

        // Four pixels per scene unit, so one pixel covers a quarter of a unit.
        constexpr int scale = 4;
        // The margin leaves 60 units around the bounds where stray paint can show up; bounds of
        // 100 by 20 give an area of 220 by 140 and an image of 880 by 560.
        const QRectF source = allowed.adjusted(-60, -60, 60, 60);
        QImage image(int(source.width() * scale), int(source.height() * scale), QImage::Format_ARGB32_Premultiplied);
        // Starting fully transparent lets the loop take each pixel with some alpha as painted by
        // the item.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            scene.render(&painter, QRectF(0, 0, image.width(), image.height()), source, Qt::IgnoreAspectRatio);
        }
        // A pixel may touch the bounds' edge; one that lies wholly outside is a trace.
        const QRectF tolerated = allowed.adjusted(-1.0 / scale, -1.0 / scale, 1.0 / scale, 1.0 / scale);
        int painted = 0;
        int outside = 0;
        QString first;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(line[x]) == 0)
                    continue;
                ++painted;
                // Maps the pixel back to the square of the scene it covers, the reverse of what
                // render did.
                const QRectF pixel(
                    source.left() + double(x) / scale, source.top() + double(y) / scale, 1.0 / scale, 1.0 / scale);
                if (!tolerated.intersects(pixel)) {
                    // Only the first stray pixel's position is kept for the message; the rest are
                    // just counted.
                    if (outside++ == 0)
                        first = QStringLiteral("(%1, %2)").arg(pixel.center().x()).arg(pixel.center().y());
                }
            }
        }
        const QString where = QStringLiteral("selected %1, bounds (%2, %3, %4 x %5), first outside %6")
                                  .arg(selected)
                                  .arg(allowed.x())
                                  .arg(allowed.y())
                                  .arg(allowed.width())
                                  .arg(allowed.height())
                                  .arg(first);
        // Everything selected shows its handles; an empty text shows nothing otherwise.
        QVERIFY2(painted > 0 || !selected, qPrintable(where));
        // This alone would also pass for an item that draws nothing, which is why the check above
        // asks for some paint when selected.
        QVERIFY2(outside == 0, qPrintable(QStringLiteral("%1 pixels outside; %2").arg(outside).arg(where)));
    }
}

QUORVIN_TEST_MAIN(TestPlanItemPainting)
#include "test_plan_item_painting.moc"
