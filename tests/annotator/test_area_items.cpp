/*
 * Checks the logo, highlight, zone and group items on their own, without a main window: records
 * built by hand go in, and geometry, handle answers and painted pixels are read back. An item
 * works from the shared record it was given, so a test changes that record in place and calls
 * update_from_model before it looks again. Points passed to get_handle_at are scene coordinates,
 * while the compared rectangles are in the item's own. A group makes its children through the item
 * factory as soon as it is constructed, so a test that wants plain children replaces the factory
 * first.
 */
#include "annotator/items/annotator_group_item.h"
#include "annotator/items/annotator_highlight_item.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/items/annotator_zone_item.h"
#include "foundation/constants.h"
#include "support/annotation_records.h"
#include "support/table_types.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <memory>

namespace {

// Builds a solid red PNG of the given size as base64 text, the form in which a logo record holds
// its picture. The tests use its proportions and never its colour. QBuffer writes straight into
// bytes, so the array is complete once save returns.
QString png_b64(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The width is that of the displayed logo, not of the picture data, and the height follows from
// the picture's proportions: an 800 by 800 picture at width 100 shows as 100 by 100. The position
// is the logo's centre, not its top left corner.
std::shared_ptr<LogoModel> make_logo(const QString &data, int width, QPointF at = { 300, 200 }, double angle = 0)
{
    auto record = std::make_shared<LogoModel>();
    record->id = new_record_id();
    record->position = at;
    record->width = width;
    record->angle = angle;
    record->image_b64 = data;
    return record;
}

// What the points mean depends on the mode: two or four corners for a rectangle, two opposite
// corners for an ellipse, the vertices for a polygon. Colour and alpha keep the model's defaults
// until a test sets them.
std::shared_ptr<HighlightModel> make_highlight(const QString &mode, const PointList &points)
{
    auto record = std::make_shared<HighlightModel>();
    record->id = new_record_id();
    record->shape_mode = mode;
    record->points = points;
    return record;
}

// The outline is a fixed rectangle from (20, 20) to (120, 90). The bounds and hit points expected
// in the zone tests are worked out from these corners, so they change together.
std::shared_ptr<ZoneModel> make_zone(const QString &name, bool show_contour)
{
    auto record = std::make_shared<ZoneModel>();
    record->id = new_record_id();
    record->points = { { 20, 20 }, { 120, 20 }, { 120, 90 }, { 20, 90 } };
    record->name = name;
    record->show_contour = show_contour;
    return record;
}

// Groups are real group items; every other kind a plain test item, so the group's children
// visibly come from the one factory.
struct GroupFactory
{
    // A test declares this before its first GroupItem, since the children are already made in the
    // group's constructor and may be made again in update_from_model. A nested group comes back
    // through the same function, so its children are test items too.
    ScopedAnnotationItemCreatorOverride scope { [](const std::shared_ptr<AnnotationRecord> &record,
                                                    ProjectManager *pm) -> QGraphicsItem * {
        if (record->kind() == AnnotationKind::Group)
            return new GroupItem(record, pm);
        return new TestAnnotationItem(record);
    } };
};

// How many pixels the item paints, unselected or selected, in a scene of its own.
// The item stays the caller's: it leaves the scene before the scene goes.
int painted_pixels(QGraphicsItem *item, bool selected)
{
    QGraphicsScene scene;
    scene.addItem(item);
    item->setSelected(selected);
    const QRectF bounds = item->boundingRect();
    // One spare pixel on each side keeps strokes at the very edge inside the image, and gives an
    // item with empty bounds a 2 by 2 image instead of a null one that no painter can open. Bounds
    // of (15, 15, 110, 80) give 112 by 82 pixels, with the top left corner drawn at (1, 1).
    QImage image(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read. Calling paint directly draws this
        // item alone, so the children of a group add nothing to the count.
        QPainter painter(&image);
        painter.translate(-bounds.topLeft() + QPointF(1, 1));
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    }
    // Any alpha above zero counts as painted, so a translucent highlight fill counts as fully as
    // an opaque line.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    }
    scene.removeItem(item);
    return count;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without it. The class is defined in a .cpp file,
// so its moc output has to be included at the end.
class TestAreaItems : public QObject
{
    Q_OBJECT

private slots:
    void logo_scaled_centred_and_turned();
    void logo_unreadable_picture_data();
    void logo_unreadable_picture();
    void logo_width_is_clamped_data();
    void logo_width_is_clamped();
    void logo_decodes_once_and_rescales_on_width();
    void highlight_area_data();
    void highlight_area();
    void highlight_answers_body_in_its_box_data();
    void highlight_answers_body_in_its_box();
    void highlight_preview_is_not_a_document_item();
    void zone_drawing_data();
    void zone_drawing();
    void zone_answers_body_inside_its_bounds();
    void factory_makes_the_area_items();
    void group_children_and_bounds();
    void empty_group_never_answers_body();
    void group_follows_a_replaced_copy();
    void group_rebuilds_when_member_ids_change();
};

void TestAreaItems::logo_scaled_centred_and_turned()
{
    LogoItem straight(make_logo(png_b64(800, 800), 100));
    QCOMPARE(straight.pixmap().size(), QSize(100, 100));
    QCOMPARE(straight.mapToScene(straight.picture_rect().center()), QPointF(300, 200));
    // The bounds reach 38 units beyond the 100 by 100 picture on every side, and 100 + 2 * 38
    // gives 176.
    QCOMPARE(straight.boundingRect(), QRectF(-38, -38, 176, 176));

    // Turning by 30 about the centre takes the top right corner from (350, 150) to about (368,
    // 182), some 37 units away. Mapping the local corners through the item yields the turned
    // positions without trigonometry in the test.
    LogoItem turned(make_logo(png_b64(800, 800), 100, { 300, 200 }, 30));
    const QRectF picture = turned.picture_rect();
    const std::pair<QPointF, HandleType> corners[] = {
        { picture.topLeft(), HandleType::TOP_LEFT },
        { picture.topRight(), HandleType::TOP_RIGHT },
        { picture.bottomLeft(), HandleType::BOTTOM_LEFT },
        { picture.bottomRight(), HandleType::BOTTOM_RIGHT },
    };
    for (const auto &[corner, handle] : corners)
        QCOMPARE(turned.get_handle_at(turned.mapToScene(corner)), std::optional<HandleType>(handle));
    // The unturned corner is far from the turned one.
    QCOMPARE(turned.get_handle_at(QPointF(250 + 100, 150)), no_handle());
    QCOMPARE(turned.get_handle_at(QPointF(300, 200)), std::optional<HandleType>(HandleType::BODY));
}

void TestAreaItems::logo_unreadable_picture_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("not base64") << QStringLiteral("@@@ pas du base64 !!");
    // QByteArray's default base64 decoding skips characters outside the alphabet, which would
    // bring this picture back intact. The row therefore holds the item to strict decoding.
    QTest::newRow("base64 with a stray character") << png_b64(4, 4).insert(8, QLatin1Char('*'));
    // This one is valid base64, so it gets past the decoding and fails only when the bytes are
    // read as an image.
    QTest::newRow("bytes that are no image")
        << QString::fromLatin1(QByteArray("bonjour, je ne suis pas une image").toBase64());
    QTest::newRow("empty") << QString();
}

// Going through the factory shows that bad picture data still yields a LogoItem at its place, and
// not a null pointer. The picture rectangle shrinks to nothing, so the logo's centre and all its
// corners fall on the record's position.
void TestAreaItems::logo_unreadable_picture()
{
    QFETCH(QString, data);
    std::unique_ptr<QGraphicsItem> made;
    const auto record = make_logo(data, 100, { 40, 60 });
    made.reset(create_annotation_item(record, nullptr));
    auto *logo = dynamic_cast<LogoItem *>(made.get());
    QVERIFY(logo);
    QVERIFY(logo->pixmap().isNull());
    QCOMPARE(logo->picture_rect(), QRectF(0, 0, 0, 0));
    QCOMPARE(logo->pos(), QPointF(40, 60));
    // All four corner squares sit on the origin; the first one answers.
    QCOMPARE(logo->get_handle_at(QPointF(40, 60)), std::optional<HandleType>(HandleType::TOP_LEFT));
    QCOMPARE(painted_pixels(logo, false), 0);
}

void TestAreaItems::logo_width_is_clamped_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("expected");
    QTest::newRow("ordinary") << 100 << QSize(800, 800) << 100;
    // The width itself fits a 32-bit int, but multiplied by the source's 10 it no longer does, so
    // the clamping must not scale in plain int first.
    QTest::newRow("huge width") << 2000000000 << QSize(10, 10) << MAX_IMAGE_WIDTH;
    // The height is a hundred times the width here, so the height limit decides: the widest
    // allowed logo is MAX_IMAGE_HEIGHT / 100.
    QTest::newRow("tall picture, huge width") << 1000000 << QSize(1, 100) << MAX_IMAGE_HEIGHT / 100;
    QTest::newRow("zero") << 0 << QSize(10, 10) << 0;
    QTest::newRow("negative") << -5 << QSize(10, 10) << 0;
    // A default QSize is (-1, -1). It has no proportions to scale by, so the answer is 0 whatever
    // the width.
    QTest::newRow("no picture") << 100 << QSize() << 0;
}

void TestAreaItems::logo_width_is_clamped()
{
    QFETCH(int, width);
    QFETCH(QSize, source);
    QFETCH(int, expected);
    QCOMPARE(LogoItem::clamped_width(width, source), expected);
}

void TestAreaItems::logo_decodes_once_and_rescales_on_width()
{
    // The 1 by 100 picture is held back by the height limit. The bitmap width of 100 expected
    // below fits only a MAX_IMAGE_HEIGHT of 10000, so a new limit means a new number there.
    const auto record = make_logo(png_b64(1, 100), 1000000);
    LogoItem logo(record);
    // A record from a file asking for a million wide gets a bitmap within the image limits,
    // stretched to the width the record says.
    QCOMPARE(logo.pixmap().size(), QSize(100, MAX_IMAGE_HEIGHT));
    QCOMPARE(logo.picture_rect(), QRectF(0, 0, 1000000, 100000000));

    record->width = 10;
    logo.update_from_model();
    // A pixmap's cache key changes when its content is replaced. The same key after a move and a
    // turn shows that the bitmap was kept, and a new key after the width change shows that it was
    // scaled again.
    const qint64 scaled = logo.pixmap().cacheKey();
    QCOMPARE(logo.pixmap().size(), QSize(10, 1000));
    record->position = { 5, 5 };
    record->angle = 12;
    logo.update_from_model();
    QCOMPARE(logo.pixmap().cacheKey(), scaled);
    record->width = 20;
    logo.update_from_model();
    QVERIFY(logo.pixmap().cacheKey() != scaled);
    QCOMPARE(logo.pixmap().size(), QSize(20, 2000));
    record->image_b64 = png_b64(20, 10);
    logo.update_from_model();
    QCOMPARE(logo.pixmap().size(), QSize(20, 10));
}

// Every row spans x 40 to 100 and y 50 to 80, so a single expected rectangle serves them all. The
// reversed and other-diagonal rows show that corners may come in any order without giving a
// negative width or height.
void TestAreaItems::highlight_area_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<PointList>("points");
    QTest::newRow("rectangle, four corners")
        << "rectangle" << PointList { { 40, 50 }, { 100, 50 }, { 100, 80 }, { 40, 80 } };
    QTest::newRow("rectangle, two corners") << "rectangle" << PointList { { 40, 50 }, { 100, 80 } };
    QTest::newRow("rectangle, two corners reversed") << "rectangle" << PointList { { 100, 80 }, { 40, 50 } };
    QTest::newRow("rectangle, other diagonal") << "rectangle" << PointList { { 100, 50 }, { 40, 80 } };
    QTest::newRow("ellipse, two corners") << "ellipse" << PointList { { 100, 50 }, { 40, 80 } };
    QTest::newRow("polygon") << "polygon" << PointList { { 40, 50 }, { 100, 65 }, { 70, 80 } };
}

void TestAreaItems::highlight_area()
{
    QFETCH(QString, mode);
    QFETCH(PointList, points);
    HighlightItem item(make_highlight(mode, points));
    QCOMPARE(item.area_rect(), QRectF(40, 50, 60, 30));
    QVERIFY(item.boundingRect().contains(item.area_rect()));
    // The shape matches the area exactly, while boundingRect may be larger to leave room for the
    // outline. The item stays at (0, 0), so its local coordinates are scene coordinates.
    QCOMPARE(item.shape().boundingRect(), QRectF(40, 50, 60, 30));
    QCOMPARE(item.pos(), QPointF(0, 0));
}

// Hits go by the polygon's box, not its outline. For the triangle (40, 50), (100, 50), (100, 80)
// the slanted side is at y 52.5 where x is 45, so (45, 78) lies outside the triangle but inside
// the box and still answers BODY. The box's edges belong to it: (100, 80) answers, (101, 60) does
// not.
void TestAreaItems::highlight_answers_body_in_its_box_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<HandleType>>("expected");
    const std::optional<HandleType> body = HandleType::BODY;
    QTest::newRow("inside the triangle") << QPointF(60, 60) << body;
    QTest::newRow("in the box, outside the triangle") << QPointF(45, 78) << body;
    QTest::newRow("on the box's edge") << QPointF(100, 80) << body;
    QTest::newRow("outside the box") << QPointF(101, 60) << no_handle();
}

void TestAreaItems::highlight_answers_body_in_its_box()
{
    QFETCH(QPointF, point);
    QFETCH(std::optional<HandleType>, expected);
    HighlightItem item(make_highlight(QStringLiteral("polygon"), { { 40, 50 }, { 100, 50 }, { 100, 80 } }));
    QCOMPARE(item.get_handle_at(point), expected);
}

void TestAreaItems::highlight_preview_is_not_a_document_item()
{
    const auto record = make_highlight(QStringLiteral("polygon"), { { 0, 0 }, { 50, 0 }, { 50, 50 } });
    record->alpha = 80;
    HighlightItem preview(record, true);
    QVERIFY(!preview.displayed_record());
    QVERIFY(!preview.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    HighlightItem document(record);
    QCOMPARE(document.displayed_record().get(), record.get());
    QCOMPARE(document.color().alpha(), 80);

    // A polygon preview is an outline only; a rectangle preview is filled as well.
    HighlightItem polygon_preview(record, true);
    const int outline = painted_pixels(&polygon_preview, false);
    // The outline has to be counted before this line, because both previews share the one record.
    record->shape_mode = QStringLiteral("rectangle");
    HighlightItem rectangle_preview(record, true);
    const int filled = painted_pixels(&rectangle_preview, false);
    QVERIFY(outline > 0);
    // The box is 50 by 50, about 2500 pixels, while the triangle's outline is only about 171 units
    // long. A factor of four tells a fill from a line without depending on the exact pen.
    QVERIFY(filled > 4 * outline);
}

// Either the contour or a name is enough to make a zone draw. With neither, it paints nothing, and
// selecting it does not change that.
void TestAreaItems::zone_drawing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("show_contour");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("draws");
    QTest::newRow("contour off, no name, selected") << QString() << false << true << false;
    QTest::newRow("contour off, no name") << QString() << false << false << false;
    QTest::newRow("contour off, a name") << QStringLiteral("Cuisine") << false << true << true;
    QTest::newRow("contour on, no name") << QString() << true << false << true;
}

void TestAreaItems::zone_drawing()
{
    QFETCH(QString, name);
    QFETCH(bool, show_contour);
    QFETCH(bool, selected);
    QFETCH(bool, draws);
    auto *zone = new ZoneItem(make_zone(name, show_contour));
    // The outline spans (20, 20) to (120, 90), and the bounds add 5 on each side: 100 + 10 by 70 +
    // 10.
    QCOMPARE(zone->boundingRect(), QRectF(15, 15, 110, 80));
    QCOMPARE(painted_pixels(zone, selected) > 0, draws);
    delete zone;
}

void TestAreaItems::zone_answers_body_inside_its_bounds()
{
    ZoneItem zone(make_zone(QStringLiteral("Salon"), true));
    QCOMPARE(zone.get_handle_at(QPointF(70, 50)), std::optional<HandleType>(HandleType::BODY));
    // This point is outside the outline, which starts at 20, but inside the bounds, which start at
    // 15.
    QCOMPARE(zone.get_handle_at(QPointF(16, 16)), std::optional<HandleType>(HandleType::BODY));
    QCOMPARE(zone.get_handle_at(QPointF(200, 50)), no_handle());
    // A zone without points must not answer at all. The origin is the point to try, since an empty
    // rectangle grown by the margin would lie around it.
    auto empty = make_zone(QString(), true);
    empty->points.clear();
    ZoneItem nothing(empty);
    QCOMPARE(nothing.get_handle_at(QPointF(0, 0)), no_handle());
}

// No override is set here, so the group gets its children from the real factory. They come in
// record order, and the group is their parent, which means that deleting it deletes them.
void TestAreaItems::factory_makes_the_area_items()
{
    const auto logo = make_logo(png_b64(8, 8), 16);
    const auto highlight = make_highlight(QStringLiteral("ellipse"), { { 0, 0 }, { 10, 10 } });
    const auto zone = make_zone(QStringLiteral("Salon"), true);
    std::unique_ptr<QGraphicsItem> group(create_annotation_item(make_group({ logo, highlight, zone }), nullptr));
    auto *group_item = dynamic_cast<GroupItem *>(group.get());
    QVERIFY(group_item);
    QCOMPARE(group_item->child_graphics().size(), std::size_t(3));
    QVERIFY(dynamic_cast<LogoItem *>(group_item->child_graphics()[0]));
    QVERIFY(dynamic_cast<HighlightItem *>(group_item->child_graphics()[1]));
    QVERIFY(dynamic_cast<ZoneItem *>(group_item->child_graphics()[2]));
    for (QGraphicsItem *child : group_item->child_graphics())
        QCOMPARE(child->parentItem(), group.get());
}

void TestAreaItems::group_children_and_bounds()
{
    GroupFactory factory;
    // A test item covers a 20 by 20 square centred on its record's position: the text (40, 40) to
    // (60, 60), the shape (190, 110) to (210, 130). Together they span 170 by 90.
    const auto text = make_text(QStringLiteral("A"), { 50, 50 });
    const auto shape = make_bare_shape({ 200, 120 });
    const auto inner = make_group({ shape });
    GroupItem group(make_group({ text, inner }), nullptr);
    QCOMPARE(group.child_graphics().size(), std::size_t(2));
    auto *nested = dynamic_cast<GroupItem *>(group.child_graphics()[1]);
    QVERIFY(nested);
    QCOMPARE(nested->child_graphics().size(), std::size_t(1));
    // The union of the text's square and the nested shape's square.
    QCOMPARE(group.boundingRect(), QRectF(40, 40, 170, 90));
    // This point lies in the gap between the two children. The group answers for its whole bounds,
    // not just where a child is.
    QCOMPARE(group.get_handle_at(QPointF(100, 100)), std::optional<HandleType>(HandleType::BODY));
    QCOMPARE(group.get_handle_at(QPointF(30, 100)), no_handle());
    // A later child lies above an earlier one.
    QCOMPARE(group.childItems().indexOf(group.child_graphics()[0]), 0);
}

void TestAreaItems::empty_group_never_answers_body()
{
    GroupFactory factory;
    GroupItem empty(make_group({}), nullptr);
    QVERIFY(empty.boundingRect().isEmpty());
    QCOMPARE(empty.get_handle_at(QPointF(0, 0)), no_handle());
    GroupItem painted(make_group({}), nullptr);
    QCOMPARE(painted_pixels(&painted, true), 0);
}

void TestAreaItems::group_follows_a_replaced_copy()
{
    GroupFactory factory;
    const auto text = make_text(QStringLiteral("A"), { 50, 50 });
    const auto shape = make_bare_shape({ 200, 120 });
    GroupItem group(make_group({ text, shape }), nullptr);
    const std::vector<QGraphicsItem *> before = group.child_graphics();

    // The edit tool moves a copy and puts it in place before it commits.
    const auto copy = std::static_pointer_cast<GroupModel>(group.model()->deep_copy());
    static_cast<TextModel &>(*copy->child_models[0]).position = { 70, 90 };
    static_cast<ShapeModel &>(*copy->child_models[1]).position = { 220, 160 };
    // The copy has the same members in the same order, so the group accepts it and keeps its child
    // items, handing each its record from the copy. The moved squares span (60, 80) to (230, 170).
    QVERIFY(group.set_model(copy));
    group.update_from_model();

    QVERIFY(group.child_graphics() == before);
    auto *first = static_cast<TestAnnotationItem *>(before[0]);
    auto *second = static_cast<TestAnnotationItem *>(before[1]);
    QCOMPARE(first->model().get(), copy->child_models[0].get());
    QCOMPARE(first->pos(), QPointF(70, 90));
    QCOMPARE(second->pos(), QPointF(220, 160));
    QCOMPARE(group.boundingRect(), QRectF(60, 80, 170, 90));
}

void TestAreaItems::group_rebuilds_when_member_ids_change()
{
    GroupFactory factory;
    const auto text = make_text(QStringLiteral("A"), { 50, 50 });
    const auto shape = make_bare_shape({ 200, 120 });
    const auto record = make_group({ text, shape });
    GroupItem group(record, nullptr);
    const auto *first = static_cast<TestAnnotationItem *>(group.child_graphics()[0]);
    group.update_from_model();
    QCOMPARE(group.child_graphics()[0], first);
    // A newly built child ends up with two updates, as the count after the swap below shows, and
    // the explicit update adds the third. The same pointer and a count of 3 mean that the child
    // was reused.
    QCOMPARE(first->updates, 3);

    // Swapping the records changes the order of ids, which is enough for a rebuild. From here on,
    // child pointers taken earlier must not be used.
    std::swap(record->child_models[0], record->child_models[1]);
    group.update_from_model();
    QCOMPARE(group.child_graphics().size(), std::size_t(2));
    // The old children must leave the scene tree as well as the group's own list, or they would
    // still be drawn.
    QCOMPARE(group.childItems().size(), 2);
    QCOMPARE(static_cast<TestAnnotationItem *>(group.child_graphics()[0])->model().get(), shape.get());
    // A count of 2 marks a new item; a reused one would have reached 4.
    QCOMPARE(static_cast<TestAnnotationItem *>(group.child_graphics()[0])->updates, 2);

    // After the swap the text comes last, so this removes the text and leaves the shape's square
    // alone.
    record->child_models.pop_back();
    group.update_from_model();
    QCOMPARE(group.childItems().size(), 1);
    QCOMPARE(group.boundingRect(), QRectF(190, 110, 20, 20));
}

QUORVIN_TEST_MAIN(TestAreaItems)
#include "test_area_items.moc"
