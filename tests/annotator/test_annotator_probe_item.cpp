/*
 * Checks how a probe mark is laid out, hit-tested and painted, both through the scene item built
 * from a record and through the bare geometry class. Records use scene coordinates, while the
 * geometry works relative to the record's start, so a tip at (150, 100) on a mark at (100, 100) is
 * (50, 0) there. The item reads its record without changing it, and passes hits on as a handle
 * plus the index of the grabbed arrow. The last test puts an item through a highlight and deletes
 * it, to check that the scene keeps no trace of it.
 */
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/probe_mark_geometry.h"
#include "editor/items/item_highlight_manager.h"
#include "project/annotation_models.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// The mark shared by the tests: a box of 20 centred on (100, 100) with one arrow reaching 50 to
// the right. Tests change only the fields they are about.
std::shared_ptr<AnnotationModel> sample(const QString &id, const QString &number, const QString &result)
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = id;
    record->probe_type = QStringLiteral("prelevement");
    record->number = number;
    record->result = result;
    record->start_pos = QPointF(100, 100);
    record->end_pos = QPointF(150, 100);
    // The tip is stored twice. The list wins when it has entries, and end_pos is used when it is
    // empty, so a test moving the tip must change the one that counts in its case.
    record->end_positions = { record->end_pos };
    record->box_size = 20;
    record->line_width = 3;
    record->show_number = true;
    return record;
}

// Builds on sample() and turns it into a probe linked to the given ids. The default colour is
// neither black nor the red of a positive result, so a change of colour is easy to tell.
std::shared_ptr<AnnotationModel> probe(const QStringList &linked, const QString &color = QStringLiteral("#123456"))
{
    auto record = sample(QStringLiteral("probe"), QStringLiteral("SV: 1"), QString());
    record->probe_type = QStringLiteral("sv");
    record->linked_probe_ids = linked;
    record->color_hex = color;
    return record;
}

} // namespace

class TestAnnotatorProbeItem : public QObject
{
    Q_OBJECT

private slots:
    void items_draw_the_record_and_write_nothing_data();
    void items_draw_the_record_and_write_nothing();
    void the_factory_makes_the_item();

    void box_fits_the_label_and_arrows_leave_it();
    void without_box_arrows_start_at_the_origin();
    void empty_tip_list_shows_one_arrow_to_end_pos();
    void handles_data();
    void handles();
    void lower_arrow_wins_and_its_index_is_kept();
    void short_arrow_is_not_drawn_but_still_grabbed();
    void bounds_and_hit_area_cover_box_and_arrows();
    void heads_by_style_data();
    void heads_by_style();
    void flashed_item_can_be_deleted_and_repainted();
};

void TestAnnotatorProbeItem::items_draw_the_record_and_write_nothing_data()
{
    // A probe linked to a positive sample, whose record has not followed it (built here, out of
    // the document); or, for comparison, the same held by the document, which keeps it following.
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("colour");
    // The same probe gives two colours: alone it keeps its own #123456, while the document turns
    // it red because the linked sample is positive.
    QTest::newRow("out of the document") << false << "#123456";
    QTest::newRow("held by the document") << true << "#FF0000";
}

void TestAnnotatorProbeItem::items_draw_the_record_and_write_nothing()
{
    QFETCH(bool, held);
    QFETCH(QString, colour);
    ProjectManager pm;
    // Added before the probe, so that the link already points to a known sample when the document
    // takes the probe in.
    pm.add_annotation(sample(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("Positif")));
    auto record = probe({ QStringLiteral("a") });
    if (held)
        pm.add_annotation(record);
    // Taken after the document has had its chance to recolour the record, so any later difference
    // would come from the item.
    const Json before = record->to_json();
    AnnotationItem item(record, &pm);
    item.update_from_model();
    QCOMPARE(record->to_json(), before);
    QCOMPARE(record->color_hex, colour);
    // The box outline is drawn in the record's colour.
    const PaintedItem picture(item);
    // The box is optional and is dereferenced here because sample() turns show_number on.
    const QRectF box = *item.geometry().box();
    // Read at the middle of the left edge, away from the label and from the arrow, which leaves to
    // the right. Comparing names leaves alpha out, as name() gives only red, green and blue.
    QCOMPARE(picture.image.pixelColor(picture.at({ box.left(), box.center().y() })).name(), QColor(colour).name());
}

void TestAnnotatorProbeItem::the_factory_makes_the_item()
{
    ProjectManager pm;
    // The item is not added to a scene, so nothing else would delete it.
    std::unique_ptr<QGraphicsItem> item(
        create_annotation_item(sample(QStringLiteral("a"), QStringLiteral("1"), {}), &pm));
    auto *probe_item = dynamic_cast<AnnotationItem *>(item.get());
    QVERIFY(probe_item);
    QCOMPARE(probe_item->pm, &pm);
    // The item sits at the record's start, which is why its geometry can be expressed around (0,
    // 0).
    QCOMPARE(probe_item->pos(), QPointF(100, 100));
    QVERIFY(probe_item->flags() & QGraphicsItem::ItemIsSelectable);
    // Qt must not drag the item by itself: what a grab does depends on the handle that was hit.
    QVERIFY(!(probe_item->flags() & QGraphicsItem::ItemIsMovable));
}

void TestAnnotatorProbeItem::box_fits_the_label_and_arrows_leave_it()
{
    // A short label does not shrink the box: it stays a square of the box size, centred on the
    // origin.
    const QRectF small = mark_layout::label_box(QStringLiteral("1"), QStringLiteral("Arial"), 20);
    QCOMPARE(small, QRectF(-10, -10, 20, 20));
    const QString label = QStringLiteral("SV: 1, 2, 3, 10");
    const QRectF wide = mark_layout::label_box(label, QStringLiteral("Arial"), 20);
    const double advance
        = QFontMetricsF(mark_layout::label_font(QStringLiteral("Arial"), 20)).horizontalAdvance(label);
    QCOMPARE(wide.height(), 20.0);
    // A label too long for the square widens the box to the text plus 8, and the height stays at
    // 20. The width is a computed floating-point value, hence the fuzzy comparison.
    QVERIFY(qFuzzyCompare(wide.width(), advance + 8.0));
    QCOMPARE(wide.center(), QPointF());
    QCOMPARE(mark_layout::label_font(QStringLiteral("Arial"), 25).pointSize(), 11);
    QVERIFY(mark_layout::label_font(QStringLiteral("Arial"), 25).bold());

    // An arrow leaves the box where the ray from the centre to its tip meets an edge. For (40, 0)
    // the ray is scaled by 10/40, giving (10, 0). For (5, 2) it is scaled by 10/5, giving (10, 4),
    // which is further out than the tip.
    const ProbeMarkGeometry g(small, { QPointF(40, 0), QPointF(40, 40), QPointF(0, -30), QPointF(5, 2) }, 20, 3);
    QCOMPARE(g.exit_point(0), QPointF(10, 0));
    QCOMPARE(g.exit_point(1), QPointF(10, 10)); // through the corner, ends of sides included
    QCOMPARE(g.exit_point(2), QPointF(0, -10));
    QCOMPARE(g.exit_point(3), QPointF(10, 4)); // a tip inside the box: the crossing lies beyond it
    // Halfway between the exit point (10, 0) and the tip (40, 0), not between the centre and the
    // tip.
    QCOMPARE(g.midpoint(0), QPointF(25, 0));
}

void TestAnnotatorProbeItem::without_box_arrows_start_at_the_origin()
{
    auto record = sample(QStringLiteral("a"), QStringLiteral("1"), {});
    record->show_number = false;
    AnnotationItem item(record, nullptr);
    QVERIFY(!item.geometry().box());
    QCOMPARE(item.geometry().exit_point(0), QPointF());
    // The arrow now runs from (0, 0) to (50, 0), so its midpoint is (25, 0), or (125, 100) in the
    // scene.
    QCOMPARE(item.geometry().midpoint(0), QPointF(25, 0));
    QVERIFY(!item.get_handle_at(QPointF(100, 100))); // no box, so no START
    QCOMPARE(item.get_handle_at(QPointF(125, 100)), std::optional(HandleType::BODY));
}

void TestAnnotatorProbeItem::empty_tip_list_shows_one_arrow_to_end_pos()
{
    auto record = sample(QStringLiteral("a"), QStringLiteral("1"), {});
    record->end_positions.clear();
    // Relative to the start at (100, 100) this tip is (0, 60). It differs from the default tip, so
    // a leftover value would show.
    record->end_pos = QPointF(100, 160);
    AnnotationItem item(record, nullptr);
    QCOMPARE(item.geometry().tips(), QList<QPointF> { QPointF(0, 60) });
}

void TestAnnotatorProbeItem::handles_data()
{
    // Box 20 x 20 at (100, 100), one tip at (160, 100): hit size 20, radius 14.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("handle"); // -1 for none
    QTest::newRow("box centre") << QPointF(100, 100) << int(HandleType::START);
    // This corner lies about 14.14 from the centre, just over the radius of 14, so it moves the
    // body and does not count as the start.
    QTest::newRow("box extreme corner") << QPointF(90, 110) << int(HandleType::BODY);
    // The box's left edge at 90 is grown by 15, which gives 75 with the limit included; 74 is
    // already a miss.
    QTest::newRow("grown box edge") << QPointF(75, 100) << int(HandleType::BODY);
    QTest::newRow("beyond grown box") << QPointF(74, 100) << -1;
    QTest::newRow("tip") << QPointF(160, 110) << int(HandleType::END);
    // Exactly 14 from the tip at 160, so the limit itself counts as a hit.
    QTest::newRow("tip radius included") << QPointF(174, 100) << int(HandleType::END);
    // The arrow leaves the box at 110 and ends at 160, so its midpoint is at 135; the point tested
    // is 10 below it.
    QTest::newRow("midpoint") << QPointF(135, 110) << int(HandleType::BODY);
    QTest::newRow("far") << QPointF(300, 300) << -1;
}

void TestAnnotatorProbeItem::handles()
{
    QFETCH(QPointF, point);
    QFETCH(int, handle);
    auto record = sample(QStringLiteral("a"), QStringLiteral("1"), {});
    // end_pos stays at (150, 100). The hit at x = 174 shows that the list is used, as that point
    // is 24 away from the old tip.
    record->end_positions = { QPointF(160, 100) };
    AnnotationItem item(record, nullptr);
    const auto answer = item.get_handle_at(point);
    // An empty answer becomes -1, so that hits and misses fit in one integer column.
    QCOMPARE(answer ? int(*answer) : -1, handle);
    // On a new item the arrow index is set only by an END answer; body, start and miss leave it
    // empty.
    QCOMPARE(item._selected_arrow_index.has_value(), handle == int(HandleType::END));
}

void TestAnnotatorProbeItem::lower_arrow_wins_and_its_index_is_kept()
{
    auto record = sample(QStringLiteral("a"), QStringLiteral("1"), {});
    record->show_number = false;
    record->end_positions = { QPointF(200, 100), QPointF(200, 110), QPointF(150, 300) };
    AnnotationItem item(record, nullptr);
    // The point is 6 from the first tip and 4 from the second. Both are in reach, and the lower
    // index wins even though the other tip is nearer.
    QCOMPARE(item.get_handle_at(QPointF(200, 106)), std::optional(HandleType::END));
    QCOMPARE(item._selected_arrow_index, std::optional(0));
    QCOMPARE(item.get_handle_at(QPointF(150, 300)), std::optional(HandleType::END));
    QCOMPARE(item._selected_arrow_index, std::optional(2));
    // The edit tool reads the tip through the item base.
    QCOMPARE(static_cast<const BaseAnnotationItem &>(item).selected_arrow_index(), std::optional(2));
    // A miss and a body answer leave the noted arrow as it was.
    QVERIFY(!item.get_handle_at(QPointF(400, 400)));
    QCOMPARE(item.get_handle_at(QPointF(150, 100)), std::optional(HandleType::BODY)); // midpoint of arrow 0
    // The index can therefore be older than the last answer, and it describes the current grab
    // only when that answer was END.
    QCOMPARE(item._selected_arrow_index, std::optional(2));
}

void TestAnnotatorProbeItem::short_arrow_is_not_drawn_but_still_grabbed()
{
    auto record = sample(QStringLiteral("a"), QStringLiteral("1"), {});
    // Relative to the mark the first tip is (8, 0), inside the box whose edge is at 10, so no
    // shaft is left to draw outside it.
    record->end_positions = { QPointF(108, 100), QPointF(160, 100) };
    AnnotationItem item(record, nullptr);
    QVERIFY(!item.geometry().draws_arrow(0));
    QVERIFY(item.geometry().draws_arrow(1));
    // A tip on the box answers before the box's own handles: the arrow, not the mark, follows.
    QCOMPARE(item.get_handle_at(QPointF(108, 100)), std::optional(HandleType::END));
    QCOMPARE(item._selected_arrow_index, std::optional(0));
    // This point is 16 from the short arrow's tip, out of its reach, but only 8 from the centre,
    // so the box can still be grabbed.
    QCOMPARE(item.get_handle_at(QPointF(92, 100)), std::optional(HandleType::START));
    // The same rule without a box: an arrow of zero length is not drawn, yet its tip can be
    // grabbed and pulled out again.
    const ProbeMarkGeometry bare(std::nullopt, { QPointF(0, 0), QPointF(30, 0) }, 20, 3);
    QVERIFY(!bare.draws_arrow(0));
    QCOMPARE(bare.handle_at(QPointF(1, 1))->handle, HandleType::END);
    QCOMPARE(bare.handle_at(QPointF(1, 1))->arrow_index, std::optional(0));
}

void TestAnnotatorProbeItem::bounds_and_hit_area_cover_box_and_arrows()
{
    const ProbeMarkGeometry g(QRectF(-10, -10, 20, 20), { QPointF(60, -40) }, 20, 3);
    // The box and the tip together span x from -10 to 60 and y from -40 to 10. The margin of 13 on
    // each side leaves room for what is painted past those points.
    QCOMPARE(g.bounding_rect(), QRectF(-10, -40, 70, 50).adjusted(-13, -13, 13, 13));
    const QPainterPath shape = g.shape();
    QVERIFY(shape.contains(QPointF(-24, 0))); // box grown by 15
    QVERIFY(!shape.contains(QPointF(-26, 0)));
    QVERIFY(shape.contains(QPointF(30, -20))); // on the shaft
    QVERIFY(shape.contains(QPointF(63, -42))); // square cap past the tip
    // Below the shaft, which passes through (30, -20), and right of the grown box, which ends at
    // 25. The hit area must not be the whole bounding rectangle.
    QVERIFY(!shape.contains(QPointF(30, 10)));
}

void TestAnnotatorProbeItem::heads_by_style_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("line");
    // The two flags separate the styles: a filled head colours the inside of its triangle, a dot
    // reaches past the tip, and the open head and no head do neither.
    QTest::addColumn<bool>("filled_inside"); // a point inside the head's triangle
    QTest::addColumn<bool>("dot_at_tip"); // just past the tip, within the dot
    QTest::newRow("Plein") << "Plein"
                           << "Plein" << true << false;
    QTest::newRow("Ouvert") << "Ouvert"
                            << "Tirets" << false << false;
    QTest::newRow("Point") << "Point"
                           << "Pointillés" << false << true;
    QTest::newRow("none") << "Aucune"
                          << "Plein" << false << false;
}

void TestAnnotatorProbeItem::heads_by_style()
{
    QFETCH(QString, head);
    QFETCH(QString, line);
    QFETCH(bool, filled_inside);
    QFETCH(bool, dot_at_tip);
    // Box size 50: heads 20 long. Tip at (150, 50) in a 200 x 100 picture, arrow along +x.
    QImage picture(200, 100, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. White gives green 255 where nothing is painted, against
    // 0 for pure red, which the threshold of 100 tells apart.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Puts the arrow's origin at (40, 50), so the tip at 110 lands on x = 150.
    painter.translate(40, 50);
    const ProbeMarkGeometry g(std::nullopt, { QPointF(110, 0) }, 50, 2);
    g.paint_arrows(&painter, { QColor(Qt::red), line, head });
    painter.end();
    const auto red = [&](int x, int y) { return picture.pixelColor(x, y).green() < 100; };
    // This pixel is 14 behind the tip and 3 below the shaft. The head's edge is about 5 from the
    // shaft there (14 x tan 0.35), so the pixel is red only when the triangle is filled.
    QCOMPARE(red(136, 53), filled_inside);
    QCOMPARE(red(150, 52), dot_at_tip);
    // The head's back lines are drawn for the open and filled heads alike.
    QCOMPARE(red(int(150 - 20 * std::cos(0.35)) + 1, int(50 - 20 * std::sin(0.35)) + 1)
            || red(int(150 - 20 * std::cos(0.35)) + 1, int(50 - 20 * std::sin(0.35))),
        head == QLatin1String("Plein") || head == QLatin1String("Ouvert"));
    // Shafts follow the line style: a solid one has no gap along its length.
    int gaps = 0;
    // Starts a little after the origin at 40 and stops before the head, which begins near 131, so
    // neither end of the arrow affects the count.
    for (int x = 45; x < 120; ++x)
        gaps += red(x, 50) ? 0 : 1;
    QCOMPARE(gaps > 0, line != QLatin1String("Plein"));
}

// The flash swaps the item's shadow for a wider glow and back; the scene's index must follow
// both changes, or it keeps the deleted item and the next paint reads freed memory.
void TestAnnotatorProbeItem::flashed_item_can_be_deleted_and_repainted()
{
    QGraphicsScene scene(0, 0, 400, 300);
    QGraphicsView view(&scene);
    view.resize(420, 320);
    view.show();
    // The view has to be really painted for the scene to look items up through its index.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Enough items for the index to split the scene into many cells.
    for (int i = 0; i < 400; ++i)
        scene.addRect(QRectF((i % 20) * 20, (i / 20) * 15, 2, 2));
    auto *item = new AnnotationItem(sample(QStringLiteral("a"), QStringLiteral("1"), {}), nullptr);
    scene.addItem(item);
    get_highlight_manager().highlight_item(item, 20);
    // Short enough for the first grab to paint the item while it is flashing; the longer wait
    // before the second lets the flash end, so both shadow changes are covered.
    QTest::qWait(10);
    (void)view.viewport()->grab();
    QTest::qWait(100);
    (void)view.viewport()->grab();
    // addItem() gave the item to the scene. Removing it hands ownership back, so the test deletes
    // it itself.
    scene.removeItem(item);
    delete item;
    (void)view.viewport()->grab();
    // The deleted item's address is only compared and not dereferenced.
    for (QGraphicsItem *left : scene.items())
        QVERIFY(left != item);
}

QUORVIN_TEST_MAIN(TestAnnotatorProbeItem)
#include "test_annotator_probe_item.moc"
