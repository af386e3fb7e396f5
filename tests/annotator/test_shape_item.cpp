/*
 * Checks ShapeItem from two sides: the pixels its paint() leaves in an image, and the geometry it
 * reports for bounds and handles. Tests build a fresh ShapeModel through shape_record() and hand
 * it to an item that belongs to no scene. Pixel tests send the item through render() and read the
 * image back, while handle tests pass scene points to get_handle_at(). Rows added by a _data slot
 * feed the slot of the same name.
 */
#include "annotator/items/annotator_shape_item.h"
#include "project/annotation_models.h"
#include "support/test_registry.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <cmath>

namespace {

std::shared_ptr<ShapeModel> shape_record(const QString &type, int size = 50, bool filled = true)
{
    auto record = std::make_shared<ShapeModel>();
    record->id = QStringLiteral("s1");
    record->shape_type = type;
    record->size = size;
    record->is_filled = filled;
    // Opaque pure red is what the pixel tests look for, either as an exact colour or as a red
    // channel above 200.
    record->color_hex = QStringLiteral("#FF0000");
    record->line_width = 2;
    return record;
}

// The item drawn unselected on a transparent ground, its origin at the image's centre.
QImage render(ShapeItem &item, int side = 120)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(side / 2.0, side / 2.0);
    QStyleOptionGraphicsItem option;
    // Calling paint() directly means no view applies the item's scene transform; the translation
    // alone puts local (0, 0) at pixel (60, 60) of the default image.
    item.paint(&painter, &option, nullptr);
    painter.end();
    return image;
}

// The most a pixel of the drop shadow covers (its colour's alpha).
constexpr int SHADE_ALPHA = 100;

QColor pixel(const QImage &image, QPointF local)
{
    // Undoes the translation made in render(): local (-12, 15) on a 120-pixel image reads pixel
    // (48, 75). The int conversion cuts fractions off, so points must stay inside the image.
    return image.pixelColor(int(image.width() / 2.0 + local.x()), int(image.height() / 2.0 + local.y()));
}

} // namespace

class TestShapeItem : public QObject
{
    Q_OBJECT

private slots:
    void fill_rule_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("fills");
        for (const QString &type : shape_type_names()) {
            // These four figures are made of strokes only, so the expected value is false for them
            // and true for every other listed name.
            const bool lines_only = type == QStringLiteral("croix") || type == QStringLiteral("chevron")
                || type == QStringLiteral("flèche") || type == QStringLiteral("trait");
            QTest::newRow(type.toUtf8().constData()) << type << !lines_only;
        }
    }
    void fill_rule()
    {
        QFETCH(QString, type);
        QFETCH(bool, fills);
        QCOMPARE(ShapeItem::never_filled(type), !fills);
        // Every figure draws something with its colour, filled or not.
        ShapeItem item(shape_record(type));
        const QImage image = render(item);
        bool painted = false;
        // Both thresholds sit well above SHADE_ALPHA, so a shadow alone cannot count as the
        // figure. The scan stops at the first pixel that qualifies.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).alpha() > 200;
        QVERIFY2(painted, qPrintable(type));
    }

    void rendered_pixels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QColor>("expected");
        const QColor red(255, 0, 0);
        const QColor none(0, 0, 0, 0);
        QTest::newRow("filled circle centre") << "cercle" << true << QPointF(0, 0) << red;
        QTest::newRow("hollow circle centre") << "cercle" << false << QPointF(0, 0) << none;
        QTest::newRow("filled chevron stays hollow") << "chevron" << true << QPointF(5, 0) << none;
        QTest::newRow("filled cross stays hollow") << "croix" << true << QPointF(0, 15) << none;
        QTest::newRow("filled danger: white mark") << "danger" << true << QPointF(0, 3) << QColor(Qt::white);
        QTest::newRow("filled danger: coloured triangle") << "danger" << true << QPointF(-12, 15) << red;
        QTest::newRow("hollow danger: coloured mark") << "danger" << false << QPointF(0, 3) << red;
        QTest::newRow("hollow danger: empty triangle") << "danger" << false << QPointF(-12, 15) << none;
        // The record asks for a fill here, yet the point left of the centre must stay empty; the
        // next row shows that the branch on the right is drawn.
        QTest::newRow("ventilation: lines only") << "ventilation" << true << QPointF(-10, 0) << none;
        QTest::newRow("ventilation: branch to the right") << "ventilation" << true << QPointF(15, 0) << red;
    }
    void rendered_pixels()
    {
        QFETCH(QString, type);
        QFETCH(bool, filled);
        QFETCH(QPointF, point);
        QFETCH(QColor, expected);
        ShapeItem item(shape_record(type, 50, filled));
        // Colours are compared exactly, so a row's point has to lie well inside a stroke or fill,
        // away from blended edge pixels.
        const QColor got = pixel(render(item), point);
        if (expected.alpha() == 0) // at most the light shade the figure casts, never a fill
            QVERIFY2(got.alpha() <= SHADE_ALPHA, qPrintable(QString::number(got.alpha())));
        else
            QCOMPARE(got, expected);
    }

    void rectangle_handles()
    {
        auto record = shape_record(QStringLiteral("rectangle"));
        record->position = QPointF(100, 200);
        ShapeItem item(record);
        // For a rectangle the size is the width and the height is 0.6 of it: 50 gives 50 x 30,
        // centred on the origin.
        QCOMPARE(item.base_rect(), QRectF(-25, -15, 50, 30));
        QCOMPARE(item.shape().boundingRect(), QRectF(-25, -15, 50, 30));
        // The bounds add 38 on each side, which takes in the rotation handle tested below at y =
        // -45, since the top bound is -15 - 38 = -53.
        QCOMPARE(item.boundingRect(), QRectF(-25 - 38, -15 - 38, 50 + 76, 30 + 76));
        const QPointF at(100, 200);
        // get_handle_at() takes scene coordinates, hence the record's position is added to each
        // local point.
        QCOMPARE(item.get_handle_at(at + QPointF(-25, -15)), std::optional(HandleType::TOP_LEFT));
        QCOMPARE(item.get_handle_at(at + QPointF(25, -15)), std::optional(HandleType::TOP_RIGHT));
        QCOMPARE(item.get_handle_at(at + QPointF(-25, 15)), std::optional(HandleType::BOTTOM_LEFT));
        QCOMPARE(item.get_handle_at(at + QPointF(25, 15)), std::optional(HandleType::BOTTOM_RIGHT));
        // The rotation handle sits 30 above the top edge: -15 - 30 = -45.
        QCOMPARE(item.get_handle_at(at + QPointF(0, -45)), std::optional(HandleType::ROTATION));
        QCOMPARE(item.get_handle_at(at + QPointF(5, 5)), std::optional(HandleType::BODY));
        QCOMPARE(item.get_handle_at(at + QPointF(0, 60)), std::nullopt);
    }

    void body_covers_the_whole_base_rectangle()
    {
        ShapeItem circle(shape_record(QStringLiteral("cercle")));
        // This point is about 26.1 from the centre, outside a circle of radius 25, but still
        // inside the base rectangle, so it grabs the body.
        QCOMPARE(circle.get_handle_at(QPointF(-22, -14)), std::optional(HandleType::BODY));
        ShapeItem cross(shape_record(QStringLiteral("croix")));
        // The same point must come out unpainted in the "filled cross stays hollow" row; grabbing
        // does not depend on ink.
        QCOMPARE(cross.get_handle_at(QPointF(0, 15)), std::optional(HandleType::BODY));
    }

    void corner_of_a_turned_square()
    {
        auto record = shape_record(QStringLiteral("carré"));
        record->position = QPointF(300, 300);
        record->angle = 45;
        ShapeItem item(record);
        // The corner is 25 * sqrt(2), about 35.36, from the centre. A 45 degree turn brings it
        // level with the centre on the right, at about (335.36, 300).
        const QPointF turned_corner = item.mapToScene(QPointF(25, -25));
        QVERIFY(std::abs(turned_corner.x() - (300 + 25 * std::sqrt(2.0))) < 0.01);
        QCOMPARE(item.get_handle_at(turned_corner), std::optional(HandleType::TOP_RIGHT));
        // Where the corner would be without the turn there is nothing to grab.
        QCOMPARE(item.get_handle_at(QPointF(325, 275)), std::nullopt);
    }

    void arrow_barbs_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("barb");
        // The rows fit a barb of one fifth of the size, capped at 12: 50 gives 10, 60 gives 12,
        // and 100 stays at 12.
        QTest::newRow("size 50") << 50 << 10.0;
        QTest::newRow("size 60") << 60 << 12.0;
        QTest::newRow("size 100") << 100 << 12.0;
    }
    void arrow_barbs()
    {
        QFETCH(int, size);
        QFETCH(double, barb);
        ShapeItem item(shape_record(QStringLiteral("flèche"), size));
        const QImage image = render(item, 220);
        // The end of the upper barb is painted, a little further along it is not.
        const QPointF tip(size / 2.0, 0);
        // Unit vector from the tip back along the upper barb, 0.5 radians off the shaft; y is
        // negative because it grows downwards.
        const QPointF along(-std::cos(0.5), -std::sin(0.5));
        // For size 50 this samples 8.5 from the tip, near (17.5, -4.1). Alpha must exceed 100,
        // more than the shadow can reach by itself.
        QVERIFY(pixel(image, tip + (barb - 1.5) * along).alpha() > 100);
        QCOMPARE(pixel(image, tip + (barb + 3.5) * along).alpha(), 0);
    }
};

QUORVIN_TEST_MAIN(TestShapeItem)
#include "test_shape_item.moc"
