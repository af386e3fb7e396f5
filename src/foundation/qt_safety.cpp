#include "foundation/qt_safety.h"

#include "foundation/logger.h"

#include <QHash>

namespace {

struct Registry
{
    QHash<const QGraphicsItem *, quint64> serials;
    quint64 next_serial = 1;
};

Registry &registry()
{
    static Registry instance;
    return instance;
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
    live.serials.insert(item, serial);
    return serial;
}

void LiveItemRegistry::remove(const QGraphicsItem *item, quint64 serial)
{
    Registry &live = registry();
    const auto found = live.serials.constFind(item);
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
    return LiveItemRegistry::contains(item);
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
    if (!is_qt_object_valid(item))
        return false;
    return remove_from(item, scene.data());
}

QList<QGraphicsItem *> safe_iterate_scene_items(
    const QPointer<QGraphicsScene> &scene, const std::function<bool(QGraphicsItem *)> &filter)
{
    if (!scene)
        return {};
    try {
        const QList<QGraphicsItem *> items = scene->items();
        if (!filter)
            return items;
        QList<QGraphicsItem *> kept;
        kept.reserve(items.size());
        for (QGraphicsItem *item : items) {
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
