#include "editor/items/item_highlight_manager.h"
#include "foundation/qt_safety.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QTest>

namespace {

const QColor BLUE = ItemHighlightManager::HIGHLIGHT_COLOR;

// A room-like shape item: dashed outline, translucent fill.
QGraphicsRectItem *make_room(QGraphicsScene &scene)
{
    auto *room = new TrackedGraphicsItem<QGraphicsRectItem>(0, 0, 100, 80);
    room->setPen(QPen(Qt::darkGray, 2, Qt::DashLine));
    room->setBrush(QColor(0, 120, 0, 40));
    scene.addItem(room);
    return room;
}

} // namespace

class TestItemHighlightManager : public QObject
{
    Q_OBJECT

private slots:
    void one_manager_per_process();
    void shape_item_flashes_then_gets_its_look_back();
    void second_flash_extends_and_keeps_the_first_look();
    void item_deleted_during_the_flash_is_not_touched();
    void drawn_item_glows_and_gets_its_drop_shadow_back();
    void drawn_item_without_shadow_loses_the_glow();
};

void TestItemHighlightManager::one_manager_per_process()
{
    QCOMPARE(&get_highlight_manager(), &get_highlight_manager());
    QCOMPARE(get_highlight_manager().parent(), nullptr);
    get_highlight_manager().highlight_item(nullptr, 10);
    QCOMPARE(get_highlight_manager().highlighted_count(), 0);
}

void TestItemHighlightManager::shape_item_flashes_then_gets_its_look_back()
{
    QGraphicsScene scene;
    ItemHighlightManager manager;
    QGraphicsRectItem *room = make_room(scene);
    const QPen pen = room->pen();
    const QBrush brush = room->brush();

    manager.highlight_item(room, 60);
    QCOMPARE(room->pen().color(), BLUE);
    QCOMPARE(room->pen().widthF(), 3.0);
    QCOMPARE(room->pen().capStyle(), Qt::RoundCap);
    QCOMPARE(room->pen().joinStyle(), Qt::RoundJoin);
    QCOMPARE(room->brush().color(), BLUE);
    QVERIFY(manager.is_highlighted(room));

    QTRY_VERIFY_WITH_TIMEOUT(!manager.is_highlighted(room), 2000);
    QCOMPARE(room->pen(), pen);
    QCOMPARE(room->brush(), brush);
}

void TestItemHighlightManager::second_flash_extends_and_keeps_the_first_look()
{
    QGraphicsScene scene;
    ItemHighlightManager manager;
    QGraphicsRectItem *room = make_room(scene);
    const QPen pen = room->pen();

    QElapsedTimer clock;
    clock.start();
    manager.highlight_item(room, 100);
    QTest::qWait(50);
    const qint64 second_call = clock.elapsed();
    manager.highlight_item(room, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.is_highlighted(room), 3000);
    // It ended counting from the second call, not the first.
    QVERIFY2(clock.elapsed() >= second_call + 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(room->pen(), pen);
}

void TestItemHighlightManager::item_deleted_during_the_flash_is_not_touched()
{
    QGraphicsScene scene;
    ItemHighlightManager manager;
    QGraphicsRectItem *room = make_room(scene);
    manager.highlight_item(room, 30);
    delete room;
    QTRY_COMPARE_WITH_TIMEOUT(manager.highlighted_count(), 0, 2000);
}

void TestItemHighlightManager::drawn_item_glows_and_gets_its_drop_shadow_back()
{
    QGraphicsScene scene;
    ItemHighlightManager manager;
    auto *item = new TestAnnotationItem(make_sample(QStringLiteral("1")));
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 100));
    shadow->setOffset(2, 2);
    item->setGraphicsEffect(shadow);
    scene.addItem(item);

    manager.highlight_item(item, 40);
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
    QVERIFY(glow);
    QCOMPARE(glow->color(), BLUE);
    QCOMPARE(glow->offset(), QPointF(0, 0));

    QTRY_VERIFY_WITH_TIMEOUT(!manager.is_highlighted(item), 2000);
    auto *back = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
    QVERIFY(back);
    QCOMPARE(back->blurRadius(), 8.0);
    QCOMPARE(back->color(), QColor(0, 0, 0, 100));
    QCOMPARE(back->offset(), QPointF(2, 2));
}

void TestItemHighlightManager::drawn_item_without_shadow_loses_the_glow()
{
    QGraphicsScene scene;
    ItemHighlightManager manager;
    auto *item = new TestAnnotationItem(make_text(QStringLiteral("t")));
    scene.addItem(item);
    manager.highlight_item(item, 40);
    QVERIFY(item->graphicsEffect());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.is_highlighted(item), 2000);
    QCOMPARE(item->graphicsEffect(), nullptr);
}

QUORVIN_TEST_MAIN(TestItemHighlightManager)
#include "test_item_highlight_manager.moc"
