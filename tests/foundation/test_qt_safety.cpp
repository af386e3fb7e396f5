/*
 * Checks the helpers that tell whether a Qt object or graphics item can still be used, and that
 * call, remove or list items on that basis. Data-driven slots fetch a case value, build an item in
 * the matching state and compare the helper's answer with the row; the other slots set up one
 * situation by hand. Tracked items are recognised while they live, whereas stock Qt items are
 * recognised through a scene the helpers have met. Some slots pass the address of a deleted item
 * on purpose, so such a pointer may be compared but not dereferenced.
 */
#include "foundation/qt_safety.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

using TrackedRect = TrackedGraphicsItem<QGraphicsRectItem>;
using TrackedText = TrackedGraphicsItem<QGraphicsTextItem>;

// An item class of ours that carries its token as a member.
class OwnItem : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;

private:
    // Built from this, the token ties the registration to the lifetime of the item that holds it.
    // The Member row expects such an item to be valid without the TrackedGraphicsItem wrapper.
    LiveItemToken live_token_ { this };
};

// Each value selects one branch of the switch in item_validity. The Stock values stand for items
// made by the scene's own addRect or addPixmap, which carry no token; what differs between them is
// how the helpers could have come to know the scene.
enum class ItemCase {
    Null,
    Loose,
    InScene,
    RemovedFromScene,
    Destroyed,
    Untracked,
    StockInListedScene,
    StockInViewedScene,
    StockInUnknownScene,
    StockRemovedFromScene,
    StockDestroyed,
    ChildOfDestroyed,
    TextItem,
    Member
};

// Selects both the setup and the call in remove_item. The NoneGiven values call the helper with
// the item alone, so it has to find the scene itself; a new value that must do the same needs a
// label in that switch, or it falls into the default branch, which passes the first scene.
enum class RemoveCase {
    NullItem,
    Untracked,
    UntrackedNoneGiven,
    UntrackedNoneGivenUnknownScene,
    InGivenScene,
    InOwnSceneNoneGiven,
    LooseNoneGiven,
    LooseSceneGiven,
    InOtherScene,
    GivenSceneDestroyed
};

} // namespace

// Test columns travel through QVariant, which needs the enum known as a metatype for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(ItemCase)
Q_DECLARE_METATYPE(RemoveCase)

class TestQtSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void item_validity_data();
    void item_validity();
    void guarded_objects();
    void item_pointer_ignores_a_new_item_at_the_same_address();
    void remove_item_data();
    void remove_item();
    void call_on_live_objects();
    void call_on_dead_objects_does_nothing();
    void call_that_throws_returns_default();
    void iterate_gone_scene();
    void iterate_with_filter();
    void iterate_while_removing();
    void stock_items_listed_by_a_scene_are_live();
    void iterate_with_failing_filter();

private:
    // A member, not a local of initTestCase, because the directory is deleted with this object and
    // has to outlast the slots that log.
    QTemporaryDir log_dir_;
};

void TestQtSafety::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test slots, so no slot runs with a log
    // directory that could not be made.
    QVERIFY(log_dir_.isValid());
    LogCapture::enable(log_dir_.path());
}

void TestQtSafety::item_validity_data()
{
    QTest::addColumn<ItemCase>("item_case");
    QTest::addColumn<bool>("valid");
    QTest::newRow("null") << ItemCase::Null << false;
    QTest::newRow("tracked, in no scene") << ItemCase::Loose << true;
    QTest::newRow("tracked, in a scene") << ItemCase::InScene << true;
    QTest::newRow("tracked, removed from its scene") << ItemCase::RemovedFromScene << true;
    QTest::newRow("tracked, destroyed") << ItemCase::Destroyed << false;
    QTest::newRow("never registered, in no scene") << ItemCase::Untracked << false;
    QTest::newRow("stock item of a scene listed before") << ItemCase::StockInListedScene << true;
    QTest::newRow("stock item of a scene shown in a view") << ItemCase::StockInViewedScene << true;
    // Nothing vouches for it: it cannot be told from a destroyed item.
    QTest::newRow("stock item of a scene never seen") << ItemCase::StockInUnknownScene << false;
    QTest::newRow("stock item taken out of its scene") << ItemCase::StockRemovedFromScene << false;
    QTest::newRow("stock item destroyed") << ItemCase::StockDestroyed << false;
    QTest::newRow("child destroyed with its parent") << ItemCase::ChildOfDestroyed << false;
    QTest::newRow("text item, also a QObject") << ItemCase::TextItem << true;
    QTest::newRow("token as a member") << ItemCase::Member << true;
}

void TestQtSafety::item_validity()
{
    QFETCH(ItemCase, item_case);
    QFETCH(bool, valid);

    // Locals die in reverse order: the owned item goes first, then the view, then the scene. An
    // item still in the scene therefore leaves it while the scene exists, and is not deleted a
    // second time by the scene.
    QGraphicsScene scene;
    std::unique_ptr<QGraphicsView> view;
    // Holds items the test must free itself. Items the scene owns, or that a branch deletes, go
    // straight into the raw pointer below.
    std::unique_ptr<QGraphicsItem> owned;
    QGraphicsItem *item = nullptr;
    const QPointer<QGraphicsScene> scene_guard(&scene);
    switch (item_case) {
    case ItemCase::Null:
        break;
    case ItemCase::Loose:
        owned = std::make_unique<TrackedRect>(0, 0, 10, 10);
        break;
    case ItemCase::InScene:
        item = new TrackedRect(0, 0, 10, 10);
        scene.addItem(item);
        break;
    case ItemCase::RemovedFromScene:
        owned = std::make_unique<TrackedRect>(0, 0, 10, 10);
        scene.addItem(owned.get());
        // removeItem hands ownership back to the caller, so the unique_ptr is again the sole
        // owner.
        scene.removeItem(owned.get());
        break;
    case ItemCase::Destroyed:
        item = new TrackedRect(0, 0, 10, 10);
        scene.addItem(item);
        // The item's destructor takes it out of the scene. The raw pointer keeps the stale
        // address, which is exactly what the final check is given.
        delete item;
        break;
    case ItemCase::Untracked:
        owned = std::make_unique<QGraphicsRectItem>(0, 0, 10, 10);
        break;
    case ItemCase::StockInListedScene:
        item = scene.addRect(0, 0, 10, 10);
        // The listing is part of the setup: it is how the helpers meet this scene.
        // StockInUnknownScene builds the same item without it and expects false.
        QCOMPARE(safe_iterate_scene_items(scene_guard), QList<QGraphicsItem *>({ item }));
        break;
    case ItemCase::StockInViewedScene:
        // The view takes the place of the listing here: no helper has been handed the scene before
        // the final check.
        view = std::make_unique<QGraphicsView>(&scene);
        item = scene.addPixmap(QPixmap(4, 4));
        break;
    case ItemCase::StockInUnknownScene:
        item = scene.addRect(0, 0, 10, 10);
        break;
    case ItemCase::StockRemovedFromScene:
        owned.reset(scene.addRect(0, 0, 10, 10));
        // Removing through the helper gives ownership to the unique_ptr and leaves the item with
        // no scene to vouch for it, hence the expected false although the item is alive.
        QVERIFY(safe_remove_item_from_scene(owned.get(), scene_guard));
        break;
    case ItemCase::StockDestroyed:
        item = scene.addRect(0, 0, 10, 10);
        // Proves that the item was accepted while alive, so that the false expected after the
        // delete can come only from its destruction.
        QVERIFY(is_qt_object_valid(item, scene_guard));
        delete item;
        break;
    case ItemCase::ChildOfDestroyed: {
        auto *parent = new TrackedRect(0, 0, 10, 10);
        // The child is owned by its parent, so deleting the parent destroys it too. It must drop
        // out of the register by its own destructor, as nobody deletes it by name.
        item = new TrackedRect(0, 0, 5, 5, parent);
        QVERIFY(is_qt_object_valid(item));
        delete parent;
        break;
    }
    case ItemCase::TextItem:
        owned = std::make_unique<TrackedText>(QStringLiteral("Texte"));
        break;
    case ItemCase::Member:
        owned = std::make_unique<OwnItem>(0, 0, 10, 10);
        break;
    }
    // Branches that filled the unique_ptr left the raw pointer null; the others set it directly
    // and leave the unique_ptr empty.
    if (owned)
        item = owned.get();
    // No scene is passed, so a stock item can be accepted only through what the helpers already
    // know.
    QCOMPARE(is_qt_object_valid(item), valid);
}

void TestQtSafety::guarded_objects()
{
    QVERIFY(!is_qt_object_valid(nullptr));
    auto *scene = new QGraphicsScene;
    // QPointer is cleared by the QObject destructor, so the same guard answers true before the
    // delete and false after it.
    QPointer<QGraphicsScene> guard(scene);
    QVERIFY(is_qt_object_valid(guard));
    delete scene;
    QVERIFY(!is_qt_object_valid(guard));

    auto *item = new TrackedRect(0, 0, 1, 1);
    // Graphics items such as this one are not QObjects, so QPointer cannot watch them; this guard
    // does that job for registered items.
    GraphicsItemPointer<TrackedRect> item_guard(item);
    QVERIFY(is_qt_object_valid(item_guard));
    QCOMPARE(item_guard.get(), item);
    delete item;
    QVERIFY(!is_qt_object_valid(item_guard));
    QVERIFY(!item_guard);
    QGraphicsRectItem untracked;
    QVERIFY(!GraphicsItemPointer<QGraphicsRectItem>(&untracked).get()); // never registered: never valid
}

void TestQtSafety::item_pointer_ignores_a_new_item_at_the_same_address()
{
    // Placement new into one buffer guarantees that both items get the same address, which two
    // heap allocations would not. The alignas is needed because a plain char array may be aligned
    // too loosely for the item.
    alignas(TrackedRect) unsigned char storage[sizeof(TrackedRect)];
    auto *first = new (storage) TrackedRect(0, 0, 1, 1);
    const GraphicsItemPointer<TrackedRect> guard(first);
    // Objects made by placement new are ended by an explicit destructor call; delete would try to
    // free stack memory.
    first->~TrackedRect();
    auto *second = new (storage) TrackedRect(0, 0, 2, 2);
    QVERIFY(is_qt_object_valid(second));
    // The address is registered again at this point, yet the guard was made for the first item. A
    // guard that compared addresses alone would wrongly hand out the second.
    QVERIFY(!guard.get());
    second->~TrackedRect();
}

void TestQtSafety::remove_item_data()
{
    QTest::addColumn<RemoveCase>("remove_case");
    QTest::addColumn<bool>("result");
    // 0: in no scene afterwards, 1: in the first scene, 2: in the other scene.
    QTest::addColumn<int>("scene_after");
    // True just for the row where the given scene is not the item's own; the other refusals are
    // silent.
    QTest::addColumn<bool>("warned");
    QTest::newRow("null item") << RemoveCase::NullItem << false << 0 << false;
    QTest::newRow("stock item from the given scene") << RemoveCase::Untracked << true << 0 << false;
    QTest::newRow("stock item, none given, scene listed before")
        << RemoveCase::UntrackedNoneGiven << true << 0 << false;
    QTest::newRow("stock item, none given, scene never seen stays")
        << RemoveCase::UntrackedNoneGivenUnknownScene << false << 1 << false;
    QTest::newRow("from the given scene") << RemoveCase::InGivenScene << true << 0 << false;
    QTest::newRow("no scene given: from its own") << RemoveCase::InOwnSceneNoneGiven << true << 0 << false;
    QTest::newRow("in no scene, none given") << RemoveCase::LooseNoneGiven << true << 0 << false;
    QTest::newRow("in no scene, one given") << RemoveCase::LooseSceneGiven << true << 0 << false;
    QTest::newRow("from a scene it does not belong to") << RemoveCase::InOtherScene << false << 2 << true;
    // Compare with the row for an item in no scene with a live scene given: the item is equally
    // loose, but a dead scene guard turns the result from true to false.
    QTest::newRow("given scene destroyed") << RemoveCase::GivenSceneDestroyed << false << 0 << false;
}

void TestQtSafety::remove_item()
{
    QFETCH(RemoveCase, remove_case);
    QFETCH(bool, result);
    QFETCH(int, scene_after);
    QFETCH(bool, warned);

    // Both scenes are declared before the item, so they outlive it.
    QGraphicsScene first;
    QGraphicsScene other;
    std::unique_ptr<QGraphicsItem> item;
    const bool stock = remove_case == RemoveCase::Untracked || remove_case == RemoveCase::UntrackedNoneGiven
        || remove_case == RemoveCase::UntrackedNoneGivenUnknownScene;
    if (stock)
        item.reset(first.addRect(0, 0, 10, 10));
    else if (remove_case != RemoveCase::NullItem)
        item = std::make_unique<TrackedRect>(0, 0, 10, 10);
    if (remove_case == RemoveCase::InGivenScene || remove_case == RemoveCase::InOwnSceneNoneGiven)
        first.addItem(item.get());
    // Makes the first scene known to the helpers. Without this step the row would match the one
    // for a scene never seen, where removal is refused.
    if (remove_case == RemoveCase::UntrackedNoneGiven)
        QCOMPARE(safe_iterate_scene_items(QPointer<QGraphicsScene>(&first)).size(), 1);
    if (remove_case == RemoveCase::InOtherScene)
        other.addItem(item.get());

    // Capture starts after the setup, so the warning is looked for around the removal call.
    const LogCapture log;
    bool removed = false;
    switch (remove_case) {
    case RemoveCase::InOwnSceneNoneGiven:
    case RemoveCase::LooseNoneGiven:
    case RemoveCase::UntrackedNoneGiven:
    case RemoveCase::UntrackedNoneGivenUnknownScene:
        removed = safe_remove_item_from_scene(item.get());
        break;
    case RemoveCase::GivenSceneDestroyed: {
        auto *gone = new QGraphicsScene;
        QPointer<QGraphicsScene> guard(gone);
        delete gone;
        removed = safe_remove_item_from_scene(item.get(), guard);
        break;
    }
    default:
        // Serves the rows that name a scene. For InOtherScene the item sits in the other scene, so
        // passing the first one produces the mismatch and the warning.
        removed = safe_remove_item_from_scene(item.get(), QPointer<QGraphicsScene>(&first));
        break;
    }

    QCOMPARE(removed, result);
    QGraphicsScene *expected_scene = scene_after == 1 ? &first : scene_after == 2 ? &other : nullptr;
    // The null row has no item to ask; there the returned false and the missing warning are the
    // whole test.
    if (item)
        QCOMPARE(item->scene(), expected_scene);
    QCOMPARE(log.text().contains("Tentative de retirer un item d'une scène différente"), warned);
    if (item && result) {
        // Removal does not destroy: the same item goes back in.
        first.addItem(item.get());
        QCOMPARE(item->scene(), &first);
        QVERIFY(is_qt_object_valid(item.get(), QPointer<QGraphicsScene>(&first)));
    }
    // Both a refused removal and the re-adding above can leave the item in a scene. Taking it out
    // makes the unique_ptr its sole owner before the locals die.
    if (item && item->scene())
        item->scene()->removeItem(item.get());
}

void TestQtSafety::call_on_live_objects()
{
    QGraphicsScene scene;
    auto *rect = new TrackedRect(0, 0, 10, 20);
    rect->setZValue(5);
    scene.addItem(rect);
    auto *text = new TrackedText(QStringLiteral("Salle de bain"));
    scene.addItem(text);

    // The z value 5 differs from the fallback 0, so a helper that skipped the call could not pass.
    QCOMPARE(safe_call_qt_method(rect, &QGraphicsItem::zValue, "zValue", 0.0), 5.0);
    QCOMPARE(safe_call_qt_method(
                 text, [](QGraphicsTextItem *item) { return item->toPlainText(); }, "toPlainText", QString()),
        QStringLiteral("Salle de bain"));
    const QPointer<QGraphicsScene> guard(&scene);
    // The fallback's type sets the result type: the QRectF from the lambda is wrapped in an
    // optional, and an empty optional would mean that the call was not made.
    const auto bounds = safe_call_qt_method(
        guard, [](QGraphicsScene *s) { return s->itemsBoundingRect(); }, "itemsBoundingRect", std::optional<QRectF>());
    QVERIFY(bounds.has_value());
    QVERIFY(bounds->contains(QRectF(0, 0, 10, 20)));
    QCOMPARE(safe_call_qt_method(GraphicsItemPointer<TrackedRect>(rect), &QGraphicsItem::zValue, "zValue", 0.0), 5.0);
}

void TestQtSafety::call_on_dead_objects_does_nothing()
{
    // Counts real calls, because a returned fallback alone would not show that the function was
    // left uncalled.
    int calls = 0;
    const auto count_z = [&calls](QGraphicsItem *item) {
        ++calls;
        return item->zValue();
    };
    auto *scene = new QGraphicsScene;
    QPointer<QGraphicsScene> guard(scene);
    auto *item = new TrackedRect(0, 0, 1, 1);
    GraphicsItemPointer<TrackedRect> item_guard(item);
    // Alive but never registered, and in no scene: the helper must refuse it just like the deleted
    // item.
    QGraphicsRectItem untracked;
    delete scene;
    delete item;

    const LogCapture log;
    // The fallbacks -1, -2 and -3 differ, so each comparison proves that its own default came
    // back.
    QCOMPARE(safe_call_qt_method(
                 guard,
                 [&calls](QGraphicsScene *) {
                     ++calls;
                     return 1;
                 },
                 "items", -1),
        -1);
    QCOMPARE(safe_call_qt_method(item_guard, count_z, "zValue", -2.0), -2.0);
    QCOMPARE(safe_call_qt_method(&untracked, count_z, "zValue", -3.0), -3.0);
    QCOMPARE(calls, 0);
    // Skipping a dead object is an ordinary outcome and leaves no log entry, unlike a call that
    // throws.
    QVERIFY(log.text().isEmpty());
}

void TestQtSafety::call_that_throws_returns_default()
{
    TrackedRect rect(0, 0, 1, 1);
    const LogCapture log;
    // The lambda states its return type because a body that just throws would be deduced as void.
    // The exception must stop in the helper, which returns 7.0 and logs the method name with the
    // exception text.
    const double z = safe_call_qt_method(
        &rect, [](QGraphicsItem *) -> double { throw std::runtime_error("boom"); }, "zValue", 7.0);
    QCOMPARE(z, 7.0);
    QVERIFY(log.text().contains("Impossible d'appeler zValue sur l'objet: boom"));
}

void TestQtSafety::iterate_gone_scene()
{
    auto *scene = new QGraphicsScene;
    scene->addItem(new TrackedRect(0, 0, 1, 1));
    QPointer<QGraphicsScene> guard(scene);
    // Deletes the item along with the scene, so a listing that went past the cleared guard would
    // touch two dead objects.
    delete scene;
    QVERIFY(safe_iterate_scene_items(guard).isEmpty());
    QVERIFY(safe_iterate_scene_items(QPointer<QGraphicsScene>()).isEmpty());
}

void TestQtSafety::iterate_with_filter()
{
    QGraphicsScene scene;
    auto *tracked = new TrackedRect(0, 0, 1, 1);
    auto *plain = new QGraphicsRectItem(0, 0, 1, 1); // a live item the scene lists, tracked or not
    auto *text = new TrackedText(QStringLiteral("A"));
    scene.addItem(tracked);
    scene.addItem(plain);
    scene.addItem(text);
    const QPointer<QGraphicsScene> guard(&scene);

    QCOMPARE(safe_iterate_scene_items(guard).size(), 3);
    // type() works on the tracked wrapper because it still reports the type of the text item it
    // derives from.
    const auto texts
        = safe_iterate_scene_items(guard, [](QGraphicsItem *item) { return item->type() == QGraphicsTextItem::Type; });
    QCOMPARE(texts, QList<QGraphicsItem *>({ text }));
}

void TestQtSafety::iterate_while_removing()
{
    QGraphicsScene scene;
    QList<QGraphicsItem *> made;
    for (int i = 0; i < 5; ++i) {
        made << new TrackedRect(i, i, 1, 1);
        scene.addItem(made.last());
    }
    const QPointer<QGraphicsScene> guard(&scene);
    // The helper returns a list of its own, so taking items out of the scene does not disturb the
    // loop over it.
    const QList<QGraphicsItem *> listed = safe_iterate_scene_items(guard);
    for (QGraphicsItem *item : listed)
        QVERIFY(safe_remove_item_from_scene(item, guard));
    QVERIFY(scene.items().isEmpty());
    // Removal passed ownership from the scene to the test. Each item must still be valid, which
    // shows it was not destroyed, and must then be deleted here.
    for (QGraphicsItem *item : made) {
        QVERIFY(is_qt_object_valid(item));
        delete item;
    }
}

void TestQtSafety::stock_items_listed_by_a_scene_are_live()
{
    // What the scene lists, the other helpers accept: tested and removed without a scene given.
    QGraphicsScene scene;
    QGraphicsItem *pixmap = scene.addPixmap(QPixmap(8, 8));
    QGraphicsItem *rect = scene.addRect(0, 0, 3, 3);
    scene.addItem(new TrackedRect(0, 0, 1, 1));
    // This listing is what makes the two stock items acceptable to the calls below, which pass no
    // scene.
    const QList<QGraphicsItem *> listed = safe_iterate_scene_items(QPointer<QGraphicsScene>(&scene));
    QCOMPARE(listed.size(), 3);
    QVERIFY(listed.contains(pixmap) && listed.contains(rect));
    for (QGraphicsItem *item : listed) {
        QVERIFY(is_qt_object_valid(item));
        // A new item has z value 0, so the fallback of -1 would reveal a call that was refused.
        QCOMPARE(safe_call_qt_method(item, &QGraphicsItem::zValue, "zValue", -1.0), 0.0);
        QVERIFY(safe_remove_item_from_scene(item));
        QCOMPARE(item->scene(), nullptr);
    }
    // Out of every scene a stock item is the caller's own again; the tracked one stays known.
    QVERIFY(!is_qt_object_valid(pixmap));
    for (QGraphicsItem *item : listed) {
        // Expects true for the tracked item and false for the two stock ones. The check must come
        // before the delete, and the delete is needed because no scene owns these items any more.
        QCOMPARE(is_qt_object_valid(item), item != pixmap && item != rect);
        delete item;
    }
}

void TestQtSafety::iterate_with_failing_filter()
{
    QGraphicsScene scene;
    scene.addItem(new TrackedRect(0, 0, 1, 1));
    const LogCapture log;
    // One throwing call to the filter ends in an empty list and a logged message; the exception
    // does not reach the caller.
    const auto items = safe_iterate_scene_items(
        QPointer<QGraphicsScene>(&scene), [](QGraphicsItem *) -> bool { throw std::runtime_error("filtre cassé"); });
    QVERIFY(items.isEmpty());
    QVERIFY(log.text().contains("Erreur lors de l'itération sur les items de la scène: filtre cassé"));
}

QUORVIN_TEST_MAIN(TestQtSafety)
#include "test_qt_safety.moc"
