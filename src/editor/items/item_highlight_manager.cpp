#include "editor/items/item_highlight_manager.h"

#include "foundation/logger.h"

#include <QAbstractGraphicsShapeItem>
#include <QEasingCurve>
#include <QGraphicsColorizeEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <algorithm>
#include <cmath>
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

// Qt updates the scene after an effect's blur or offset has changed, looking the item up by
// its new outline; announcing the change while the old outline still holds repaints and
// re-files the item from where it was.
struct HighlightOutlineChange : QGraphicsItem
{
    static void announce(QGraphicsItem *item)
    {
        void (QGraphicsItem::*prepare)() = &HighlightOutlineChange::prepareGeometryChange;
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

bool is_glow(const QGraphicsEffect *effect)
{
    return effect && effect->property("quorvin_glow").toBool();
}

// Each item and the items it holds, at any depth.
void collect_held(QGraphicsItem *item, std::vector<QGraphicsItem *> &into)
{
    into.push_back(item);
    for (QGraphicsItem *child : item->childItems())
        collect_held(child, into);
}

} // namespace

ItemHighlightManager::ItemHighlightManager(QObject *parent)
    : QObject(parent)
{ }

ItemHighlightManager::~ItemHighlightManager()
{
    std::vector<const QGraphicsItem *> keys;
    for (const auto &[key, entry] : entries_)
        keys.push_back(key);
    for (const QGraphicsItem *key : keys)
        end(key);
    refile_now(refile_due_);
}

int ItemHighlightManager::scaled_ms(int duration_ms) const
{
    if (time_scale_ == 1.0)
        return duration_ms;
    return std::max(1, int(std::lround(duration_ms * time_scale_)));
}

bool ItemHighlightManager::alive(const Entry &entry)
{
    if (!entry.guard.is_empty())
        return entry.guard.get() != nullptr;
    // A stock item outside the registry is alive while its scene still holds it.
    return entry.scene && is_qt_object_valid(entry.item, entry.scene);
}

bool ItemHighlightManager::is_highlighted(const QGraphicsItem *item) const
{
    const auto found = item ? entries_.find(item) : entries_.end();
    return found != entries_.end() && found->second.flashing;
}

bool ItemHighlightManager::is_pulsing(const QGraphicsItem *item) const
{
    const auto found = item ? entries_.find(item) : entries_.end();
    return found != entries_.end() && found->second.pulse;
}

ItemHighlightManager::Entry *ItemHighlightManager::entry_for(QGraphicsItem *item)
{
    if (auto found = entries_.find(item); found != entries_.end()) {
        if (alive(found->second))
            return &found->second;
        // A new item at the address of one that died during its flash.
        if (found->second.timer)
            found->second.timer.release()->deleteLater();
        forget_pulse(found->second);
        entries_.erase(found);
    }
    QGraphicsEffect *effect = item->graphicsEffect();
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(effect);
    Entry entry;
    entry.item = item;
    entry.guard = GraphicsItemPointer<QGraphicsItem>(LiveItemRegistry::contains(item) ? item : nullptr);
    entry.scene = item->scene();
    entry.foreign_effect = effect && !shadow;
    if (shadow)
        entry.shadow = SavedShadow { shadow->blurRadius(), shadow->color(), shadow->offset(), shadow->isEnabled() };
    if (QAbstractGraphicsShapeItem *shape = as_shape_item(item)) {
        entry.stock = true;
        entry.pen = shape->pen();
        entry.brush = shape->brush();
    } else if (QGraphicsLineItem *line = as_line_item(item)) {
        entry.stock = true;
        entry.pen = line->pen();
    }
    return &entries_.emplace(item, std::move(entry)).first->second;
}

void ItemHighlightManager::effect_left(QGraphicsScene *scene)
{
    if (!scene)
        return;
    if (!refile_due_.contains(scene))
        refile_due_ << QPointer<QGraphicsScene>(scene);
    if (refile_queued_)
        return;
    // Once for every flash that ends in this turn of the loop (a paste of hundreds ends at once).
    refile_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refile_queued_ = false;
            refile_now(refile_due_);
        },
        Qt::QueuedConnection);
}

void ItemHighlightManager::refile_now(const QList<QPointer<QGraphicsScene>> &scenes)
{
    const QList<QPointer<QGraphicsScene>> refiled = scenes;
    for (const QPointer<QGraphicsScene> &scene : refiled) {
        refile_due_.removeAll(scene);
        if (!scene || scene->itemIndexMethod() != QGraphicsScene::BspTreeIndex)
            continue;
        // A new index, built from the items' own outlines, in place of the one that may hold
        // items under outlines they had through an effect at another zoom. It reads no item
        // where the old one filed it.
        scene->setItemIndexMethod(QGraphicsScene::NoIndex);
        scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    }
    refile_due_.removeIf([](const QPointer<QGraphicsScene> &scene) { return scene.isNull(); });
}

void ItemHighlightManager::highlight_item(QGraphicsItem *item, std::optional<int> duration_ms)
{
    if (!item)
        return;
    const int duration = scaled_ms(duration_ms.value_or(DEFAULT_DURATION_MS));
    Entry &entry = *entry_for(item);
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setSingleShot(true);
        const QGraphicsItem *key = item;
        connect(entry.timer.get(), &QTimer::timeout, this, [this, key] { flash_ended(key); });
    }
    entry.timer->start(duration);
    if (entry.flashing)
        return;
    entry.flashing = true;
    // A pulse shows over the flash; the flash shows once the pulse ends.
    if (!entry.pulse)
        show_look(entry);
}

void ItemHighlightManager::pulse_item(QGraphicsItem *item)
{
    if (!item)
        return;
    Entry &entry = *entry_for(item);
    if (entry.foreign_effect) {
        if (!entry.flashing)
            entries_.erase(item);
        return;
    }
    forget_pulse(entry);
    HighlightOutlineChange::announce(item);
    auto *effect = new QGraphicsColorizeEffect;
    effect->setColor(PULSE_COLOR);
    effect->setStrength(0.0);
    item->setGraphicsEffect(effect); // the item owns it, and the animations with it
    entry.effect_replaced = true;
    entry.pulse = effect;
    entry.pulse_guard = effect;

    auto *sequence = new QSequentialAnimationGroup(effect);
    auto *rise = new QPropertyAnimation(effect, "strength", sequence);
    rise->setDuration(scaled_ms(PULSE_HALF_MS));
    rise->setStartValue(0.0);
    rise->setEndValue(PULSE_PEAK_STRENGTH);
    rise->setEasingCurve(QEasingCurve::OutQuad);
    auto *fall = new QPropertyAnimation(effect, "strength", sequence);
    fall->setDuration(scaled_ms(PULSE_HALF_MS));
    fall->setStartValue(PULSE_PEAK_STRENGTH);
    fall->setEndValue(0.0);
    fall->setEasingCurve(QEasingCurve::InQuad);
    sequence->addAnimation(rise);
    sequence->addAnimation(fall);

    const QGraphicsItem *key = item;
    // The effect dies with its item: nothing is left to give back then.
    connect(effect, &QObject::destroyed, this, [this, key, effect] { pulse_lost(key, effect); });
    // Queued, so that the effect (the sequence's parent) is not deleted while the sequence is
    // still reporting its end.
    connect(sequence, &QAbstractAnimation::finished, this, [this, key, effect] {
        QMetaObject::invokeMethod(this, [this, key, effect] { pulse_ended(key, effect); }, Qt::QueuedConnection);
    });
    sequence->start();
}

void ItemHighlightManager::show_look(Entry &entry)
{
    QGraphicsItem *item = entry.item;
    if (entry.stock) {
        if (QAbstractGraphicsShapeItem *shape = as_shape_item(item)) {
            shape->setPen(entry.flashing ? highlight_pen() : entry.pen.value_or(QPen(Qt::transparent)));
            if (entry.brush)
                shape->setBrush(entry.flashing ? QBrush(HIGHLIGHT_COLOR) : *entry.brush);
        } else if (QGraphicsLineItem *line = as_line_item(item)) {
            line->setPen(entry.flashing ? highlight_pen() : entry.pen.value_or(QPen(Qt::transparent)));
        }
    }
    if (entry.foreign_effect || entry.pulse)
        return;
    if (entry.flashing && !entry.stock) {
        if (is_glow(item->graphicsEffect()))
            return;
        HighlightOutlineChange::announce(item);
        auto *glow = new QGraphicsDropShadowEffect;
        glow->setProperty("quorvin_glow", true);
        glow->setBlurRadius(GLOW_BLUR_RADIUS);
        glow->setColor(HIGHLIGHT_COLOR);
        glow->setOffset(0.0, 0.0);
        item->setGraphicsEffect(glow); // deletes the one it replaces
        entry.effect_replaced = true;
        return;
    }
    if (!entry.effect_replaced)
        return;
    // The item's own effect, made anew with the values it had (an item holds one at a time).
    HighlightOutlineChange::announce(item);
    effect_left(entry.scene);
    if (entry.shadow) {
        auto *shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(entry.shadow->blur_radius);
        shadow->setColor(entry.shadow->color);
        shadow->setOffset(entry.shadow->offset);
        shadow->setEnabled(entry.shadow->enabled);
        item->setGraphicsEffect(shadow);
    } else {
        item->setGraphicsEffect(nullptr);
    }
    entry.effect_replaced = false;
}

void ItemHighlightManager::forget_pulse(Entry &entry)
{
    // Still on the item: whoever replaces it next deletes it, without telling us.
    if (entry.pulse_guard)
        disconnect(entry.pulse_guard.data(), &QObject::destroyed, this, nullptr);
    entry.pulse = nullptr;
    entry.pulse_guard.clear();
}

void ItemHighlightManager::flash_ended(const QGraphicsItem *key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    Entry &entry = found->second;
    entry.flashing = false;
    // The timer is the sender: it goes later, not here.
    entry.timer.release()->deleteLater();
    if (entry.pulse && alive(entry))
        return; // the pulse ends with the item's own look
    end(key);
}

void ItemHighlightManager::pulse_ended(const QGraphicsItem *key, const QGraphicsColorizeEffect *effect)
{
    auto found = entries_.find(key);
    if (found == entries_.end() || found->second.pulse != effect)
        return;
    Entry &entry = found->second;
    forget_pulse(entry);
    if (!alive(entry)) {
        end(key);
        return;
    }
    try {
        show_look(entry);
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Fin de l'impulsion ignorée: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!entry.flashing)
        entries_.erase(found);
}

void ItemHighlightManager::pulse_lost(const QGraphicsItem *key, const QGraphicsColorizeEffect *effect)
{
    // Told from the item's destructor: the item is not touched, only forgotten.
    auto found = entries_.find(key);
    if (found == entries_.end() || found->second.pulse != effect)
        return;
    found->second.pulse = nullptr;
    found->second.pulse_guard.clear();
    found->second.effect_replaced = false;
    effect_left(found->second.scene);
    if (!found->second.flashing)
        entries_.erase(found);
}

void ItemHighlightManager::end(const QGraphicsItem *key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    // The entry leaves first; its timer may be the one reporting.
    Entry entry = std::move(found->second);
    entries_.erase(found);
    if (entry.timer) {
        entry.timer->stop();
        entry.timer.release()->deleteLater();
    }
    forget_pulse(entry);
    entry.flashing = false;
    if (alive(entry)) {
        try {
            show_look(entry);
        } catch (const std::exception &e) {
            logger().debug(QStringLiteral("Restauration du highlight ignorée: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void ItemHighlightManager::end_flashes_in(const QGraphicsScene *scene)
{
    std::vector<const QGraphicsItem *> ending;
    for (const auto &[key, entry] : entries_) {
        if (scene && entry.scene == scene)
            ending.push_back(key);
    }
    for (const QGraphicsItem *key : ending)
        end(key);
    QList<QPointer<QGraphicsScene>> refiled;
    for (const QPointer<QGraphicsScene> &due : std::as_const(refile_due_)) {
        if (due == scene)
            refiled << due;
    }
    refile_now(refiled);
}

void ItemHighlightManager::end_flashes_of(const QList<QGraphicsItem *> &items)
{
    if (entries_.empty() && refile_due_.isEmpty())
        return;
    std::vector<QGraphicsItem *> held;
    for (QGraphicsItem *item : items) {
        if (item)
            collect_held(item, held);
    }
    QList<QPointer<QGraphicsScene>> scenes;
    for (QGraphicsItem *item : held) {
        if (QGraphicsScene *scene = item->scene(); scene && !scenes.contains(scene))
            scenes << QPointer<QGraphicsScene>(scene);
        if (entries_.count(item) != 0)
            end(item);
    }
    // Before the items leave: taken out under the outlines they were filed under, they would
    // stay filed where an effect at another zoom had put them.
    QList<QPointer<QGraphicsScene>> refiled;
    for (const QPointer<QGraphicsScene> &due : std::as_const(refile_due_)) {
        if (scenes.contains(due))
            refiled << due;
    }
    refile_now(refiled);
}

ItemHighlightManager &get_highlight_manager()
{
    static ItemHighlightManager *manager = new ItemHighlightManager;
    return *manager;
}

#include "moc_item_highlight_manager.cpp"
