#include "editor/items/item_highlight_manager.h"
#include "foundation/qt_safety.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QGraphicsColorizeEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

#include <memory>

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

// A scene seen through a canvas, busy enough that its index cuts it into many cells, with a
// group of marks spread over it (the group at the scene origin, its members where they stand).
struct FlashDesk
{
    QGraphicsScene scene { 0, 0, 1000, 1000 };
    QGraphicsView view { &scene };
    QGraphicsItem *group = nullptr;
    QGraphicsItem *mark = nullptr;

    FlashDesk()
    {
        view.resize(800, 800);
        for (int i = 0; i < 200; ++i)
            scene.addRect(i * 5, i * 5, 3, 3);
        MemberList members;
        for (int i = 0; i < 20; ++i)
            members.push_back(make_sample(QString::number(i + 1), QPointF(i * 50 + 1, i * 50 + 1)));
        group = new TestAnnotationItem(make_group(std::move(members)));
        scene.addItem(group);
        mark = new TestAnnotationItem(make_sample(QStringLiteral("30"), { 520, 520 }));
        scene.addItem(mark);
        find_everything();
    }

    // What the canvas asks the scene's index at each frame; true when all it finds is its own.
    bool find_everything()
    {
        const QRectF everywhere(-2000, -2000, 4000, 4000);
        for (QGraphicsItem *item : scene.items(QPolygonF(everywhere))) {
            if (item->scene() != &scene)
                return false;
        }
        return true;
    }
};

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
    void item_leaving_its_scene_while_it_flashes_is_forgotten_by_it_data();
    void item_leaving_its_scene_while_it_flashes_is_forgotten_by_it();
    void pulse_and_flash_end_in_the_items_own_look_data();
    void pulse_and_flash_end_in_the_items_own_look();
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

void TestItemHighlightManager::item_leaving_its_scene_while_it_flashes_is_forgotten_by_it_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("look");
    QTest::addColumn<bool>("zoomed");
    for (const char *what : { "group", "mark" }) {
        for (const char *look : { "flash", "pulse", "flash ended" }) {
            for (const bool zoomed : { false, true })
                QTest::addRow("%s, %s%s", what, look, zoomed ? ", zoomed in meanwhile" : "")
                    << QString::fromLatin1(what) << QString::fromLatin1(look) << zoomed;
        }
    }
}

// Qt files an item with an effect under an outline it takes through the view's zoom (and a
// group's members under their group's): removed after a zoom, or as members of a group, they
// must not stay filed in the scene, which would read them there once they are freed.
void TestItemHighlightManager::item_leaving_its_scene_while_it_flashes_is_forgotten_by_it()
{
    QFETCH(QString, what);
    QFETCH(QString, look);
    QFETCH(bool, zoomed);
    FlashDesk desk;
    ItemHighlightManager manager;
    manager.set_time_scale(0.05);
    QGraphicsItem *item = what == QLatin1String("group") ? desk.group : desk.mark;
    if (look == QLatin1String("pulse"))
        manager.pulse_item(item);
    else
        manager.highlight_item(item, 2000);
    QVERIFY(item->graphicsEffect());
    QVERIFY(desk.find_everything());
    if (zoomed)
        desk.view.scale(4, 4);
    if (look == QLatin1String("flash ended"))
        QTRY_VERIFY_WITH_TIMEOUT(!item->graphicsEffect(), 5000);
    QVERIFY(desk.find_everything());

    // As the tabs do before their items leave.
    manager.end_flashes_of({ item });
    desk.scene.removeItem(item);
    QVERIFY(desk.find_everything());
    delete item;
    QVERIFY(desk.find_everything());
    QTRY_COMPARE_WITH_TIMEOUT(manager.highlighted_count(), 0, 5000);
    QVERIFY(desk.find_everything());
}

void TestItemHighlightManager::pulse_and_flash_end_in_the_items_own_look_data()
{
    QTest::addColumn<int>("flash_ms");
    QTest::addColumn<bool>("ended_at_once");
    QTest::addRow("the flash ends during the pulse") << 20 << false;
    QTest::addRow("the flash outlasts the pulse") << 3000 << false;
    QTest::addRow("both ended at once, as for an export") << 3000 << true;
}

// An add flashes its items and a paste pulses them too: the pulse shows first, the flash after
// it while the flash lasts, and the item comes out of both with the shadow it had before.
void TestItemHighlightManager::pulse_and_flash_end_in_the_items_own_look()
{
    QFETCH(int, flash_ms);
    QFETCH(bool, ended_at_once);
    QGraphicsScene scene;
    ItemHighlightManager manager;
    manager.set_time_scale(0.1);
    auto *item = new TestAnnotationItem(make_sample(QStringLiteral("1")));
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(8);
    shadow->setOffset(2, 2);
    item->setGraphicsEffect(shadow);
    scene.addItem(item);

    manager.highlight_item(item, flash_ms);
    manager.pulse_item(item);
    auto *pulse = qobject_cast<QGraphicsColorizeEffect *>(item->graphicsEffect());
    QVERIFY(pulse);
    QCOMPARE(pulse->color(), ItemHighlightManager::PULSE_COLOR);
    if (ended_at_once) {
        manager.end_flashes_in(&scene);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!manager.is_pulsing(item), 5000);
        if (manager.is_highlighted(item)) {
            // The pulse is over: the flash shows again until its own end.
            auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
            QVERIFY(glow);
            QCOMPARE(glow->color(), ItemHighlightManager::HIGHLIGHT_COLOR);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(manager.highlighted_count(), 0, 5000);
    auto *back = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
    QVERIFY(back);
    QCOMPARE(back->blurRadius(), 8.0);
    QCOMPARE(back->offset(), QPointF(2, 2));
    // Nothing of either is left to come later.
    QTest::qWait(50);
    QCOMPARE(item->graphicsEffect(), back);
}

QUORVIN_TEST_MAIN(TestItemHighlightManager)
#include "test_item_highlight_manager.moc"
