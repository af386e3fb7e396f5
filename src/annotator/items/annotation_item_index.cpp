/*
 * Maps record ids to the items showing them, and believes the map only as far as each lookup
 * confirms it. Both lookups go through live_entries(), which rebuilds a stale map and checks the
 * stored entries against their items. Reporting a change only sets a flag, so a thousand arrivals
 * in a row cost one walk of the scene, at the next lookup.
 */
#include "annotator/items/annotation_item_index.h"

#include "annotator/items/annotation_item_lookup.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

AnnotationItemIndex::AnnotationItemIndex(QGraphicsScene *scene)
    : QObject(scene)
    , scene_(scene)
{ }

AnnotationItemIndex *AnnotationItemIndex::of(QGraphicsScene *scene)
{
    if (!scene)
        return nullptr;
    if (auto *index = scene->findChild<AnnotationItemIndex *>(QString(), Qt::FindDirectChildrenOnly))
        return index;
    return new AnnotationItemIndex(scene);
}

void AnnotationItemIndex::note_items_changed(QGraphicsScene *scene)
{
    if (!scene)
        return;
    // Without an index there is nothing to mark: one made later starts out stale.
    if (auto *index = scene->findChild<AnnotationItemIndex *>(QString(), Qt::FindDirectChildrenOnly))
        index->stale_ = true;
}

void AnnotationItemIndex::rebuild()
{
    items_.clear();
    // The scene lists its items topmost first, and appending keeps that order within each id,
    // which is why find() may take the front entry.
    const QList<QGraphicsItem *> all = scene_->items();
    for (QGraphicsItem *item : all) {
        AnnotationItemInterface *annotation = annotation_item_of(item);
        if (!annotation)
            continue;
        const QString id = record_id_of_item(item);
        if (!id.isEmpty())
            items_[id].emplace_back(annotation);
    }
    stale_ = false;
}

AnnotationItemIndex::Check AnnotationItemIndex::check(
    const AnnotationItemPointer &entry, const QString &record_id) const
{
    AnnotationItemInterface *item = entry.get();
    // The null test must come first: only a living item can be asked for its scene.
    if (!item || item->graphics_item()->scene() != scene_)
        return Check::Gone;
    return record_id_of_item(item->graphics_item()) == record_id ? Check::Shows : Check::ShowsOther;
}

std::vector<AnnotationItemInterface *> AnnotationItemIndex::live_entries(const QString &record_id)
{
    std::vector<AnnotationItemInterface *> found;
    if (record_id.isEmpty())
        return found;
    // Two passes at most. If an item filed under A now shows B, the first pass marks the map stale
    // and the second reads one rebuilt from the scene as it stands.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stale_)
            rebuild();
        found.clear();
        const auto entries = items_.constFind(record_id);
        if (entries == items_.cend())
            return found;
        bool moved_on = false;
        for (const AnnotationItemPointer &entry : *entries) {
            switch (check(entry, record_id)) {
            case Check::Shows:
                found.push_back(entry.get());
                break;
            case Check::ShowsOther:
                // A record was put in place of another without a report: nothing known holds.
                moved_on = true;
                break;
            case Check::Gone:
                break;
            }
        }
        if (!moved_on)
            return found;
        stale_ = true;
    }
    return found;
}

QGraphicsItem *AnnotationItemIndex::find(const QString &record_id)
{
    const std::vector<AnnotationItemInterface *> found = live_entries(record_id);
    return found.empty() ? nullptr : found.front()->graphics_item();
}

QList<QGraphicsItem *> AnnotationItemIndex::find_all(const QString &record_id)
{
    QList<QGraphicsItem *> items;
    for (AnnotationItemInterface *item : live_entries(record_id))
        items << item->graphics_item();
    return items;
}

#include "moc_annotation_item_index.cpp"
