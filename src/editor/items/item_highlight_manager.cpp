#include "editor/items/item_highlight_manager.h"

#include "foundation/logger.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QTimer>

#include <exception>
#include <vector>

namespace {

// The two kinds of stock item that carry their own pen (and fill).
QAbstractGraphicsShapeItem *as_shape_item(QGraphicsItem *item)
{
    return dynamic_cast<QAbstractGraphicsShapeItem *>(item);
}

QGraphicsLineItem *as_line_item(QGraphicsItem *item)
{
    return dynamic_cast<QGraphicsLineItem *>(item);
}

// Qt updates the scene index only after a shadow's blur or offset has changed, looking the
// item up by its new outline: when the outline shrinks, the index keeps the item in cells it
// no longer reaches, and paints a deleted item later. Announcing the change while the old
// outline still holds takes the item out of every cell it was in.
struct HighlightIndexRefresh : QGraphicsItem
{
    static void announce(QGraphicsItem *item)
    {
        void (QGraphicsItem::*prepare)() = &HighlightIndexRefresh::prepareGeometryChange;
        (item->*prepare)();
    }
};

QPen highlight_pen()
{
    QPen pen(ItemHighlightManager::HIGHLIGHT_COLOR, ItemHighlightManager::HIGHLIGHT_PEN_WIDTH);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

ItemHighlightManager::ItemHighlightManager(QObject *parent)
    : QObject(parent)
{ }

ItemHighlightManager::~ItemHighlightManager() = default;

bool ItemHighlightManager::alive(const Entry &entry)
{
    if (!entry.guard.is_empty())
        return entry.guard.get() != nullptr;
    // A stock item outside the registry is alive while its scene still holds it.
    return entry.scene && is_qt_object_valid(entry.item, entry.scene);
}

bool ItemHighlightManager::is_highlighted(const QGraphicsItem *item) const
{
    return item && entries_.count(item) != 0;
}

void ItemHighlightManager::highlight_item(QGraphicsItem *item, std::optional<int> duration_ms)
{
    if (!item)
        return;
    const int duration = duration_ms.value_or(DEFAULT_DURATION_MS);
    if (auto found = entries_.find(item); found != entries_.end()) {
        if (alive(found->second)) {
            found->second.timer->start(duration);
            return;
        }
        // A new item at the address of one that died during its flash.
        entries_.erase(found);
    }

    Entry entry;
    entry.item = item;
    entry.guard = GraphicsItemPointer<QGraphicsItem>(LiveItemRegistry::contains(item) ? item : nullptr);
    entry.scene = item->scene();
    if (QAbstractGraphicsShapeItem *shape = as_shape_item(item)) {
        entry.pen = shape->pen();
        entry.brush = shape->brush();
        shape->setPen(highlight_pen());
        shape->setBrush(QBrush(HIGHLIGHT_COLOR));
    } else if (QGraphicsLineItem *line = as_line_item(item)) {
        entry.pen = line->pen();
        line->setPen(highlight_pen());
    } else {
        apply_glow(item, entry);
    }

    entry.timer = std::make_unique<QTimer>();
    entry.timer->setSingleShot(true);
    const QGraphicsItem *key = item;
    connect(entry.timer.get(), &QTimer::timeout, this, [this, key] { remove_highlight(key); });
    entry.timer->start(duration);
    entries_.emplace(item, std::move(entry));
}

void ItemHighlightManager::apply_glow(QGraphicsItem *item, Entry &entry)
{
    QGraphicsEffect *effect = item->graphicsEffect();
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(effect);
    if (effect && !shadow)
        return; // another kind of effect: leave it as it is
    HighlightIndexRefresh::announce(item);
    SavedShadow saved;
    if (shadow) {
        saved.had_effect = true;
        saved.blur_radius = shadow->blurRadius();
        saved.color = shadow->color();
        saved.offset = shadow->offset();
    } else {
        // The item owns the effect from here on and deletes it with itself.
        shadow = new QGraphicsDropShadowEffect;
        item->setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(GLOW_BLUR_RADIUS);
    shadow->setColor(HIGHLIGHT_COLOR);
    shadow->setOffset(0.0, 0.0);
    entry.shadow = saved;
}

void ItemHighlightManager::restore(Entry &entry)
{
    QGraphicsItem *item = entry.item;
    if (QAbstractGraphicsShapeItem *shape = as_shape_item(item)) {
        shape->setPen(entry.pen.value_or(QPen(Qt::transparent)));
        if (entry.brush)
            shape->setBrush(*entry.brush);
    } else if (QGraphicsLineItem *line = as_line_item(item)) {
        line->setPen(entry.pen.value_or(QPen(Qt::transparent)));
    } else if (entry.shadow) {
        HighlightIndexRefresh::announce(item);
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
        if (!shadow)
            return; // replaced by someone else during the flash: theirs stays
        if (!entry.shadow->had_effect) {
            item->setGraphicsEffect(nullptr);
            return;
        }
        shadow->setBlurRadius(entry.shadow->blur_radius);
        shadow->setColor(entry.shadow->color);
        shadow->setOffset(entry.shadow->offset);
    }
}

void ItemHighlightManager::remove_highlight(const QGraphicsItem *key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    // The entry leaves first: its timer is the sender, so it is deleted later, not here.
    Entry entry = std::move(found->second);
    entries_.erase(found);
    entry.timer.release()->deleteLater();
    if (!alive(entry))
        return;
    try {
        restore(entry);
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Restauration du highlight ignorée: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ItemHighlightManager::end_flashes_in(const QGraphicsScene *scene)
{
    std::vector<const QGraphicsItem *> ending;
    for (const auto &[key, entry] : entries_) {
        if (scene && entry.scene == scene)
            ending.push_back(key);
    }
    for (const QGraphicsItem *key : ending) {
        entries_.at(key).timer->stop();
        remove_highlight(key);
    }
}

ItemHighlightManager &get_highlight_manager()
{
    static ItemHighlightManager *manager = new ItemHighlightManager;
    return *manager;
}
