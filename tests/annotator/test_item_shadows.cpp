#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotator_item_factory.h"
#include "project/annotation_models.h"
#include "support/annotation_records.h"
#include "support/test_registry.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

using RecordMaker = std::function<std::shared_ptr<AnnotationRecord>()>;

// The scene area every case is drawn from, at one device pixel per scene unit.
const QRectF AREA(0, 0, 400, 300);

QImage render(QGraphicsScene &scene)
{
    QImage image(AREA.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), AREA);
    return image;
}

// Where the shadowed drawing is darker than the same drawing without its shadow, on pixels the
// latter leaves white: the shadow itself, as the eye sees it on the photo.
struct Shade
{
    int pixels = 0;
    QPointF centre;
};

Shade shade_between(const QImage &shadowed, const QImage &plain)
{
    Shade shade;
    QPointF sum;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != qRgb(255, 255, 255))
                continue;
            if (qGray(shadowed.pixel(x, y)) <= 255 - 12) {
                ++shade.pixels;
                sum += QPointF(x, y);
            }
        }
    }
    if (shade.pixels > 0)
        shade.centre = sum / shade.pixels;
    return shade;
}

// The centre of what the item itself paints (every pixel not white without the shadow).
QPointF drawing_centre(const QImage &plain)
{
    QPointF sum;
    int pixels = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != qRgb(255, 255, 255)) {
                ++pixels;
                sum += QPointF(x, y);
            }
        }
    }
    return pixels > 0 ? sum / pixels : QPointF();
}

} // namespace

class TestItemShadows : public QObject
{
    Q_OBJECT

private slots:
    void shadow_is_drawn_under_the_item_data();
    void shadow_is_drawn_under_the_item();
    void pictures_follow_the_selection_and_effects();
};

void TestItemShadows::shadow_is_drawn_under_the_item_data()
{
    QTest::addColumn<RecordMaker>("make");
    QTest::addColumn<bool>("shadowed");
    const QPointF at(200, 150);
    QTest::newRow("sample") << RecordMaker([at] { return make_sample(QStringLiteral("1"), at); }) << true;
    QTest::newRow("probe") << RecordMaker([at] { return make_probe(QStringLiteral("sv"), at); }) << true;
    QTest::newRow("zpso") << RecordMaker([at] {
        auto box = make_zpso({}, at);
        box->end_pos = at + QPointF(0, 80);
        box->end_positions = { box->end_pos };
        return box;
    }) << true;
    QTest::newRow("text") << RecordMaker([at] { return make_text(QStringLiteral("Cuisine"), at); }) << true;
    QTest::newRow("lead letter") << RecordMaker([at] { return make_plomb(QStringLiteral("A"), at); }) << true;
    QTest::newRow("shape") << RecordMaker([at] { return make_shape_record(at); }) << true;
    QTest::newRow("logo") << RecordMaker([at] { return make_logo_record(at); }) << true;
    QTest::newRow("highlight") << RecordMaker([] { return make_highlight_record(QRectF(150, 100, 100, 80)); }) << false;
    QTest::newRow("zone") << RecordMaker([] { return make_zone_record(QRectF(150, 100, 100, 80)); }) << false;
}

// The real item of each kind, made by the factory and drawn by its scene, against the same
// item drawn with an effect on it (which stands in for the shadow while it lasts).
void TestItemShadows::shadow_is_drawn_under_the_item()
{
    QFETCH(RecordMaker, make);
    QFETCH(bool, shadowed);
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make(), nullptr);
    QVERIFY(item);
    scene.addItem(item);
    QCOMPARE(annotation_item_of(item)->draws_drop_shadow(), shadowed);

    const QImage first = render(scene);
    // A frame that changes nothing shows the kept picture: the same pixels.
    QCOMPARE(render(scene), first);

    auto *effect = new QGraphicsOpacityEffect;
    effect->setOpacity(1.0);
    item->setGraphicsEffect(effect);
    QVERIFY(!annotation_item_of(item)->draws_drop_shadow());
    const QImage plain = render(scene);
    item->setGraphicsEffect(nullptr);
    QCOMPARE(render(scene), first);

    const Shade shade = shade_between(first, plain);
    if (!shadowed) {
        QCOMPARE(shade.pixels, 0);
        return;
    }
    QVERIFY2(shade.pixels > 20, qPrintable(QStringLiteral("%1 shaded pixels").arg(shade.pixels)));
    // The light comes from the top left: the shade falls below and to the right.
    const QPointF drawing = drawing_centre(plain);
    QVERIFY2(shade.centre.x() > drawing.x() && shade.centre.y() > drawing.y(),
        qPrintable(QStringLiteral("shade at (%1, %2), drawing at (%3, %4)")
                       .arg(shade.centre.x())
                       .arg(shade.centre.y())
                       .arg(drawing.x())
                       .arg(drawing.y())));
}

// A selected item looks otherwise and back again; an effect switched off leaves the shadow to
// the item.
void TestItemShadows::pictures_follow_the_selection_and_effects()
{
    QGraphicsScene scene(AREA);
    QGraphicsItem *item = create_annotation_item(make_shape_record(QPointF(200, 150)), nullptr);
    scene.addItem(item);
    const QImage unselected = render(scene);
    item->setSelected(true);
    const QImage selected = render(scene);
    QVERIFY(selected != unselected);
    item->setSelected(false);
    QCOMPARE(render(scene), unselected);

    auto *effect = new QGraphicsOpacityEffect;
    item->setGraphicsEffect(effect);
    effect->setEnabled(false); // a switched-off effect leaves the shadow to the item
    QVERIFY(annotation_item_of(item)->draws_drop_shadow());
    QCOMPARE(render(scene), unselected);
}

QUORVIN_TEST_MAIN(TestItemShadows)
#include "test_item_shadows.moc"
