#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>
#include <QPointer>
#include <QString>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

// Liveness checks for toolkit objects that may be destroyed behind a holder's back (a scene
// rebuilt from the records, an item deleted by an earlier command). QObjects are guarded by
// QPointer; graphics items have no guard, so our items join a process-wide registry while they
// live (LiveItemToken, TrackedGraphicsItem). A scene also vouches for the items it holds
// (Qt takes an item out of its scene as the item dies), so a stock item made with addRect or
// addPixmap is alive while a live scene holds it; the registry adds what a scene cannot: an
// item outside every scene, and the serial that GraphicsItemPointer checks. The scenes asked
// are the one given to a helper, every scene a helper has been given before, and the scenes
// shown in a view. Interface thread only.

// The registry of live graphics items. Each registration has its own serial, so a guard made
// for one item never mistakes a later item built at the same address for it.
class LiveItemRegistry
{
public:
    // Serial of the item's live registration; 0 when it is not registered.
    static quint64 serial_of(const QGraphicsItem *item);
    static bool contains(const QGraphicsItem *item) { return serial_of(item) != 0; }

private:
    friend class LiveItemToken;
    static quint64 add(const QGraphicsItem *item);
    static void remove(const QGraphicsItem *item, quint64 serial);
};

// Member of an item class that registers the item for its whole life: `LiveItemToken live_token_{this};`.
// Members are destroyed before the QGraphicsItem base, so the item already counts as gone
// while Qt tears it down (scene removal, child deletion).
class LiveItemToken
{
public:
    explicit LiveItemToken(const QGraphicsItem *item);
    ~LiveItemToken();
    LiveItemToken(const LiveItemToken &) = delete;
    LiveItemToken &operator=(const LiveItemToken &) = delete;

private:
    const QGraphicsItem *item_;
    quint64 serial_;
};

// A stock Qt item that registers itself: `new TrackedGraphicsItem<QGraphicsPixmapItem>(pixmap)`.
template <class Item>
requires std::derived_from<Item, QGraphicsItem>
class TrackedGraphicsItem : public Item
{
public:
    using Item::Item;

private:
    LiveItemToken live_token_ { this };
};

// The QPointer of graphics items: get() is the item while its registration lives, else null.
template <class Item>
requires std::derived_from<Item, QGraphicsItem>
class GraphicsItemPointer
{
public:
    GraphicsItemPointer() = default;
    GraphicsItemPointer(Item *item)
        : item_(item)
        , base_(item)
        , serial_(LiveItemRegistry::serial_of(item))
    { }

    Item *get() const { return serial_ != 0 && LiveItemRegistry::serial_of(base_) == serial_ ? item_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    // Made for no item at all, as opposed to made for one that has died since.
    bool is_empty() const { return base_ == nullptr; }

private:
    Item *item_ = nullptr;
    // Kept apart so a dead pointer is never converted again.
    const QGraphicsItem *base_ = nullptr;
    quint64 serial_ = 0;
};

// False for null and for a destroyed object. An item is valid while it is registered (also
// in no scene) or while a known live scene holds it; a stock item that has left every scene
// cannot be told from a destroyed one and counts as not valid.
inline bool is_qt_object_valid(std::nullptr_t)
{
    return false;
}
bool is_qt_object_valid(const QGraphicsItem *item);
// Same, asking the given scene first (and remembering it for later checks).
bool is_qt_object_valid(const QGraphicsItem *item, const QPointer<QGraphicsScene> &scene);
template <class Object> bool is_qt_object_valid(const QPointer<Object> &object)
{
    return !object.isNull();
}
template <class Item> bool is_qt_object_valid(const GraphicsItemPointer<Item> &item)
{
    return item.get() != nullptr;
}

// Takes a valid item out of its own scene. Removal does not destroy the item: the caller owns
// it again and may add it back later. True when it is out (also when it was in no scene).
bool safe_remove_item_from_scene(QGraphicsItem *item);
// Same, but only from the given scene: false when that scene is gone, and false with a
// warning when the item belongs to another scene, where it stays.
bool safe_remove_item_from_scene(QGraphicsItem *item, const QPointer<QGraphicsScene> &scene);
// A null scene would read as "no scene given" in one overload and "gone" in the other: say which.
bool safe_remove_item_from_scene(QGraphicsItem *item, std::nullptr_t) = delete;

// Takes an item the caller owns out of its scene, if any, and deletes it (null is left alone).
void delete_owned_item(QGraphicsItem *item);
// Same for the item a tool keeps apart from the document (a preview), then forgets it; an item
// already destroyed with its scene is only forgotten.
template <class Item> void delete_owned_item(GraphicsItemPointer<Item> &held)
{
    Item *item = held.get();
    held = {};
    delete_owned_item(item);
}

// A copy of the scene's items (Qt's descending stacking order) taken at the call, filtered when
// a filter is given; empty when the scene is gone or reading it fails. Every listed item is alive
// when the list is made, and the scene is remembered, so the other helpers accept its items
// (registered or not): callers may remove listed items while walking it; one that deletes
// items must check later entries (children die with their parent) with is_qt_object_valid.
QList<QGraphicsItem *> safe_iterate_scene_items(
    const QPointer<QGraphicsScene> &scene, const std::function<bool(QGraphicsItem *)> &filter = {});

namespace qt_safety_detail {

void log_call_failure(const QString &method_name, const QString &reason);

template <class Object, class Call, class Result>
Result call_if_alive(Object *object, Call &call, const QString &method_name, Result default_value)
{
    if (!object)
        return default_value;
    try {
        return static_cast<Result>(std::invoke(call, object));
    } catch (const std::exception &e) {
        log_call_failure(method_name, QString::fromUtf8(e.what()));
    } catch (...) {
        log_call_failure(method_name, QStringLiteral("erreur inconnue"));
    }
    return default_value;
}

} // namespace qt_safety_detail

// call(object) converted to the default's type; the default, without calling anything, when
// the object is gone, and the default with a debug line when the call throws. For example
// safe_call_qt_method(item, &QGraphicsItem::zValue, "zValue", 0.0).
template <class Object, class Call, class Result>
Result safe_call_qt_method(
    const QPointer<Object> &object, Call &&call, const QString &method_name, Result default_value)
{
    return qt_safety_detail::call_if_alive(object.data(), call, method_name, std::move(default_value));
}

template <class Item, class Call, class Result>
requires std::derived_from<Item, QGraphicsItem> Result safe_call_qt_method(
    Item *item, Call &&call, const QString &method_name, Result default_value)
{
    return qt_safety_detail::call_if_alive(
        is_qt_object_valid(item) ? item : nullptr, call, method_name, std::move(default_value));
}

template <class Item, class Call, class Result>
Result safe_call_qt_method(
    const GraphicsItemPointer<Item> &item, Call &&call, const QString &method_name, Result default_value)
{
    return qt_safety_detail::call_if_alive(item.get(), call, method_name, std::move(default_value));
}
