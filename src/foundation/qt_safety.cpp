/*
 * Decides whether a graphics item pointer still refers to a living item, and builds removal,
 * deletion and listing on that answer. A token inside an item enters its address in one shared
 * registry at construction and takes it out at destruction; for other items the remembered scenes
 * and the scenes shown in views are searched for the address. The removal helpers run that check
 * first and follow the pointer only afterwards, whereas delete_owned_item() follows it at once.
 * Listing a scene remembers it, as does checking an unregistered item against one, which widens
 * what later checks accept.
 */
#include "foundation/qt_safety.h"

#include "foundation/logger.h"

#include <QApplication>
#include <QGraphicsView>
#include <QHash>
#include <QWidget>

#include <utility>

namespace {

struct Registry
{
    QHash<const QGraphicsItem *, quint64> serials;
    // Starts at 1 because serial 0 stands for "not registered" throughout.
    quint64 next_serial = 1;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Scenes the helpers were given, kept weakly: they vouch for the stock items they hold.
QList<QPointer<QGraphicsScene>> &known_scenes()
{
    static QList<QPointer<QGraphicsScene>> scenes;
    return scenes;
}

void remember_scene(QGraphicsScene *scene)
{
    if (!scene)
        return;
    QList<QPointer<QGraphicsScene>> &scenes = known_scenes();
    // Destroyed scenes leave null entries, which are dropped here so the list holds living scenes
    // plus the new one.
    scenes.removeIf([](const QPointer<QGraphicsScene> &known) { return known.isNull(); });
    if (!scenes.contains(scene))
        scenes.append(scene);
}

// The address is only compared, never followed. The unsorted listing (order -1) spares
// the stacking sort the index would otherwise do for every check.
bool scene_holds(QGraphicsScene *scene, const QGraphicsItem *item)
{
    try {
        return scene && scene->items(Qt::SortOrder(-1)).contains(const_cast<QGraphicsItem *>(item));
    } catch (...) {
        return false;
    }
}

bool held_by_a_known_scene(const QGraphicsItem *item)
{
    for (const QPointer<QGraphicsScene> &scene : std::as_const(known_scenes())) {
        if (scene_holds(scene.data(), item))
            return true;
    }
    // allWidgets() needs a QApplication; with a plain core application or none at all there are no
    // views to ask.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (auto *view = qobject_cast<QGraphicsView *>(widget); view && scene_holds(view->scene(), item))
                return true;
        }
    }
    return false;
}

QString failure_text(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Steps 3 to 6 of a removal, once the scene to remove from is known.
bool remove_from(QGraphicsItem *item, QGraphicsScene *scene)
{
    if (!scene)
        return false;
    try {
        QGraphicsScene *own_scene = item->scene();
        // An item already out of every scene counts as removed, whichever scene was named.
        if (!own_scene)
            return true;
        if (own_scene != scene) {
            logger().warning(QStringLiteral("Tentative de retirer un item d'une scène différente"));
            return false;
        }
        scene->removeItem(item);
        return true;
    } catch (const std::exception &e) {
        logger().debug(
            QStringLiteral("Impossible de retirer l'item de la scène (déjà supprimé ?): %1").arg(failure_text(e)));
    } catch (...) {
        logger().debug(QStringLiteral("Impossible de retirer l'item de la scène (déjà supprimé ?): erreur inconnue"));
    }
    return false;
}

} // namespace

quint64 LiveItemRegistry::serial_of(const QGraphicsItem *item)
{
    return item ? registry().serials.value(item, 0) : 0;
}

quint64 LiveItemRegistry::add(const QGraphicsItem *item)
{
    Registry &live = registry();
    const quint64 serial = live.next_serial++;
    // A second registration of the same address replaces the first, so serial_of() reports the
    // newest serial.
    live.serials.insert(item, serial);
    return serial;
}

void LiveItemRegistry::remove(const QGraphicsItem *item, quint64 serial)
{
    Registry &live = registry();
    const auto found = live.serials.constFind(item);
    // Only the matching registration is erased: if an address went in as serial 5 and again as 8,
    // removing 5 leaves 8 in place.
    if (found != live.serials.cend() && found.value() == serial)
        live.serials.erase(found);
}

LiveItemToken::LiveItemToken(const QGraphicsItem *item)
    : item_(item)
    , serial_(item ? LiveItemRegistry::add(item) : 0)
{ }

LiveItemToken::~LiveItemToken()
{
    if (item_)
        LiveItemRegistry::remove(item_, serial_);
}

bool is_qt_object_valid(const QGraphicsItem *item)
{
    return item && (LiveItemRegistry::contains(item) || held_by_a_known_scene(item));
}

bool is_qt_object_valid(const QGraphicsItem *item, const QPointer<QGraphicsScene> &scene)
{
    if (!item)
        return false;
    // Registered items are accepted by a hash lookup alone, so on this path the scene is neither
    // searched nor remembered.
    if (LiveItemRegistry::contains(item))
        return true;
    remember_scene(scene.data());
    return scene_holds(scene.data(), item) || held_by_a_known_scene(item);
}

void delete_owned_item(QGraphicsItem *item)
{
    if (!item)
        return;
    // item->scene() follows the pointer without a liveness check, so the item must still exist.
    if (QGraphicsScene *owner_scene = item->scene())
        owner_scene->removeItem(item);
    delete item;
}

bool safe_remove_item_from_scene(QGraphicsItem *item)
{
    if (!is_qt_object_valid(item))
        return false;
    QGraphicsScene *own_scene = nullptr;
    try {
        own_scene = item->scene();
    } catch (...) {
        return false;
    }
    // An item in no scene is already where the caller wants it.
    if (!own_scene)
        return true;
    return remove_from(item, own_scene);
}

bool safe_remove_item_from_scene(QGraphicsItem *item, const QPointer<QGraphicsScene> &scene)
{
    if (!is_qt_object_valid(item, scene))
        return false;
    // A registered item passes the check even when the scene is gone; remove_from() then gets null
    // and returns false.
    return remove_from(item, scene.data());
}

QList<QGraphicsItem *> safe_iterate_scene_items(
    const QPointer<QGraphicsScene> &scene, const std::function<bool(QGraphicsItem *)> &filter)
{
    if (!scene)
        return {};
    remember_scene(scene.data());
    try {
        const QList<QGraphicsItem *> items = scene->items();
        if (!filter)
            return items;
        QList<QGraphicsItem *> kept;
        kept.reserve(items.size());
        for (QGraphicsItem *item : items) {
            // A filter that throws ends the listing: what was kept so far is discarded and an
            // empty list returned.
            if (filter(item))
                kept.append(item);
        }
        return kept;
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Erreur lors de l'itération sur les items de la scène: %1").arg(failure_text(e)));
    } catch (...) {
        logger().debug(QStringLiteral("Erreur lors de l'itération sur les items de la scène: erreur inconnue"));
    }
    return {};
}

namespace qt_safety_detail {

void log_call_failure(const QString &method_name, const QString &reason)
{
    logger().debug(QStringLiteral("Impossible d'appeler %1 sur l'objet: %2").arg(method_name, reason));
}

} // namespace qt_safety_detail
