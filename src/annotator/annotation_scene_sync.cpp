#include "annotator/annotation_scene_sync.h"

#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/layer_visible_item.h"
#include "editor/items/item_highlight_manager.h"
#include "editor/items/scene_removal.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/project_layers.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Whether the item or one of the items it holds is selected: its removal changes the selection.
bool holds_selection(const QGraphicsItem *item)
{
    if (item->isSelected())
        return true;
    const QList<QGraphicsItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), holds_selection);
}

// Frees items already out of the scene once the current event is done: releasing thousands of
// items and their pictures takes longer than taking them out, and nothing reaches them any more
// (out of the scene and out of the synchroniser's map). They go with the scene's queue
// if the scene goes first.
void release_after_event(QGraphicsScene *scene, const QList<QGraphicsItem *> &items)
{
    auto released = std::make_shared<std::vector<std::unique_ptr<QGraphicsItem>>>();
    released->reserve(std::size_t(items.size()));
    for (QGraphicsItem *item : items)
        released->emplace_back(item);
    if (!scene)
        return;
    QMetaObject::invokeMethod(
        scene, [released] { released->clear(); }, Qt::QueuedConnection);
}

} // namespace

AnnotationSceneSync::AnnotationSceneSync(QGraphicsScene *scene, ProjectManager *project)
    : scene_(scene)
    , project_(project)
    , document_(project ? &project->document() : nullptr)
{
    if (document_) {
        document_->add_listener(this);
        document_lifetime_ = document_->lifetime();
    }
}

AnnotationSceneSync::~AnnotationSceneSync()
{
    // The project may go first when the window closes.
    if (document_ && !document_lifetime_.expired())
        document_->remove_listener(this);
}

QGraphicsItem *AnnotationSceneSync::item_for(const QString &record_id) const
{
    return items_.value(record_id).get();
}

int AnnotationSceneSync::item_count() const
{
    int count = 0;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        count += it->get() ? 1 : 0;
    return count;
}

void AnnotationSceneSync::show_all(double above_depth)
{
    held_changes_ = DocumentChangeBatch();
    if (!scene_ || !document_)
        return;
    // Items a cleared scene took along are gone: only those still on it are kept.
    for (auto it = items_.begin(); it != items_.end();) {
        QGraphicsItem *item = it->get();
        if (!item || item->scene() != scene_)
            it = items_.erase(it);
        else
            ++it;
    }
    QSet<QString> ids = document_->held_ids();
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        ids.insert(it.key());
    QSet<QString> top_level;
    for (const QString &id : std::as_const(ids)) {
        if (!document_->holds(id) || document_->find_top_level(id))
            top_level.insert(id);
    }
    number_from_ = std::max(0.0, above_depth);
    reconcile(top_level, {});
    number_from_.reset();
    apply_visibility();
}

AnnotationSceneSync::Hold::Hold(AnnotationSceneSync &sync)
    : sync_(sync)
{
    ++sync_.hold_depth_;
}

AnnotationSceneSync::Hold::~Hold()
{
    if (--sync_.hold_depth_ > 0 || sync_.held_changes_.empty())
        return;
    const DocumentChangeBatch waiting = std::move(sync_.held_changes_);
    sync_.held_changes_ = DocumentChangeBatch();
    sync_.document_changed(waiting);
}

void AnnotationSceneSync::document_changed(const DocumentChangeBatch &batch)
{
    if (hold_depth_ > 0) {
        held_changes_.append(batch);
        return;
    }
    if (!scene_ || !document_)
        return;
    if (batch.has(ChangeKind::Reset, ChangePart::Annotations)) {
        show_all();
        return;
    }
    // The larger set takes in the smaller: a batch may name thousands of records.
    const auto unite = [](QSet<QString> &into, QSet<QString> other) {
        if (into.size() < other.size())
            into.swap(other);
        into.unite(other);
    };
    QSet<QString> touched = batch.ids(ChangeKind::Added, ChangePart::Annotations);
    // Records gone from the list lose their items on the way; one put back in the same batch (or
    // moved into a group) is reconciled with the others.
    QList<QGraphicsItem *> gone;
    for (const DocumentChange &change : batch.changes()) {
        if (change.kind != ChangeKind::Removed || change.part != ChangePart::Annotations)
            continue;
        for (const QString &id : change.ids) {
            if (document_->holds_top_level(id)) {
                touched.insert(id);
                continue;
            }
            const auto entry = items_.find(id);
            if (entry == items_.end())
                continue;
            QGraphicsItem *item = entry->get();
            items_.erase(entry);
            if (item && item->scene() == scene_)
                gone << item;
        }
    }
    // A change at any depth is shown anew by the item of the top-level record holding it.
    const QSet<QString> changed = batch.ids(ChangeKind::FieldsChanged, ChangePart::Annotations);
    QSet<QString> refreshed;
    for (const QString &id : changed) {
        const QString owner = document_->top_level_of(id);
        if (!owner.isEmpty())
            refreshed.insert(owner);
    }
    refreshed.unite(holders_linking_to(changed));
    unite(touched, refreshed);
    const QSet<QString> moved = batch.ids(ChangeKind::OrderChanged, ChangePart::Annotations);
    if (!touched.isEmpty() || !moved.isEmpty() || !gone.isEmpty())
        reconcile(touched, refreshed, gone);
    if (!moved.isEmpty())
        restack({}, moved);
    if (batch.has(ChangeKind::LayerVisibilityChanged, ChangePart::Layers)
        || batch.has(ChangeKind::LayersChanged, ChangePart::Layers) || batch.has(ChangeKind::Reset, ChangePart::Layers))
        apply_visibility();
}

QSet<QString> AnnotationSceneSync::holders_linking_to(const QSet<QString> &changed) const
{
    // A box draws each linked sample's number in the colour of its result, so it is drawn anew
    // whenever one of them changes, whether or not its own record changed with it.
    QSet<QString> samples;
    for (const QString &id : changed) {
        const auto record = document_->find(id);
        if (record && record->kind() == AnnotationKind::Annotation)
            samples.insert(id);
    }
    QSet<QString> holders;
    if (samples.isEmpty())
        return holders;
    for (const QString &id : document_->link_holder_ids()) {
        const auto record = document_->find(id);
        const QStringList *links = nullptr;
        if (record && record->kind() == AnnotationKind::Zpso)
            links = &static_cast<const ZPSOModel &>(*record).linked_probe_ids;
        else if (record && record->kind() == AnnotationKind::Annotation)
            links = &static_cast<const AnnotationModel &>(*record).linked_probe_ids;
        if (!links)
            continue;
        const bool linked = std::any_of(
            links->cbegin(), links->cend(), [&samples](const QString &link) { return samples.contains(link); });
        const QString owner = linked ? document_->top_level_of(id) : QString();
        if (!owner.isEmpty())
            holders.insert(owner);
    }
    return holders;
}

void AnnotationSceneSync::reconcile(
    const QSet<QString> &top_level_ids, const QSet<QString> &refreshed, QList<QGraphicsItem *> doomed)
{
    QSet<QString> to_make;
    to_make.reserve(top_level_ids.size());
    for (const QString &id : top_level_ids) {
        const std::shared_ptr<AnnotationRecord> record = document_->find_top_level(id);
        const auto entry = items_.find(id);
        QGraphicsItem *item = entry != items_.end() ? entry->get() : nullptr;
        if (item && item->scene() != scene_)
            item = nullptr;
        if (!record) {
            if (item)
                doomed << item;
            if (entry != items_.end())
                items_.erase(entry);
            continue;
        }
        AnnotationItemInterface *shown = item ? annotation_item_of(item) : nullptr;
        if (item && !shown) {
            // An item of another make (a stand-in of the factory) only follows the layers.
            show_by_layer(item);
            continue;
        }
        if (!shown || shown->model()->kind() != record->kind()) {
            if (item)
                doomed << item;
            if (entry != items_.end())
                items_.erase(entry);
            to_make.insert(id);
            continue;
        }
        if (shown->model() != record) {
            shown->set_model(record);
            shown->update_from_model();
        } else if (refreshed.contains(id)) {
            shown->update_from_model();
        }
        show_by_layer(item);
    }
    discard(doomed);
    if (to_make.isEmpty())
        return;

    // In list order, so that items of equal depth stack as their records are listed. Every record
    // held gets its item: the item limit is kept where records come in (the reader, the add
    // command), never by leaving a held record undrawn.
    QSet<QString> made;
    made.reserve(to_make.size());
    for (const std::shared_ptr<AnnotationRecord> &record : document_->annotations()) {
        const QString id = record->record_id();
        if (!to_make.contains(id) || items_.contains(id))
            continue;
        QGraphicsItem *item = make_item(record);
        if (!item)
            continue;
        items_.insert(id, item);
        made.insert(id);
    }
    restack(made, {});
}

QGraphicsItem *AnnotationSceneSync::make_item(const std::shared_ptr<AnnotationRecord> &record)
{
    QGraphicsItem *item = create_annotation_item(record, project_);
    if (!item)
        return nullptr;
    if (!LiveItemRegistry::contains(item)) {
        // The liveness helpers only know registered items; an unknown one could never be
        // checked or removed safely.
        logger().error(QStringLiteral("Item non enregistré refusé dans la scène d'annotation"));
        delete item;
        return nullptr;
    }
    show_by_layer(item);
    scene_->addItem(item);
    return item;
}

void AnnotationSceneSync::discard(const QList<QGraphicsItem *> &items)
{
    if (items.isEmpty())
        return;
    // An item leaves with its own look: the flash or the paste's pulse on it ends first, so
    // that no effect of ours is left on an item out of the scene.
    get_highlight_manager().end_flashes_of(items);
    // Topmost first: the items were made along the list, which is how they are stacked, so the
    // scene finds each at the end of its own lists.
    std::vector<std::pair<double, QGraphicsItem *>> by_depth;
    by_depth.reserve(std::size_t(items.size()));
    bool held_selection = false;
    for (QGraphicsItem *item : items) {
        by_depth.emplace_back(item->zValue(), item);
        held_selection = held_selection || holds_selection(item);
    }
    std::sort(by_depth.begin(), by_depth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    {
        // One announcement of the selection for the whole removal, not one per selected item.
        const QSignalBlocker quiet(scene_.data());
        QList<QGraphicsItem *> topmost_first;
        topmost_first.reserve(qsizetype(by_depth.size()));
        for (const auto &[depth, item] : by_depth)
            topmost_first << item;
        remove_items_from_scene(*scene_, topmost_first, items_.size());
    }
    release_after_event(scene_.data(), items);
    if (held_selection)
        emit scene_->selectionChanged();
}

void AnnotationSceneSync::restack(const QSet<QString> &made, const QSet<QString> &moved)
{
    if (made.isEmpty() && moved.isEmpty())
        return;
    struct Stacked
    {
        QString id;
        QGraphicsItem *item;
    };
    std::vector<Stacked> listed;
    listed.reserve(document_->annotations().size());
    for (const std::shared_ptr<AnnotationRecord> &record : document_->annotations()) {
        const QString id = record->record_id();
        if (QGraphicsItem *item = items_.value(id).get())
            listed.push_back({ id, item });
    }
    const auto tail_of = [&listed](const QSet<QString> &ids) {
        std::size_t count = 0;
        while (count < listed.size() && ids.contains(listed[listed.size() - 1 - count].id))
            ++count;
        return count;
    };
    const auto head_of = [&listed](const QSet<QString> &ids) {
        std::size_t count = 0;
        while (count < listed.size() && ids.contains(listed[count].id))
            ++count;
        return count;
    };
    const auto others_range = [&listed](std::size_t from, std::size_t to) {
        double highest = 0.0;
        double lowest = std::numeric_limits<double>::max();
        for (std::size_t i = from; i < to; ++i) {
            highest = std::max(highest, listed[i].item->zValue());
            lowest = std::min(lowest, listed[i].item->zValue());
        }
        return std::make_pair(highest, from == to ? 0.0 : lowest);
    };

    // A whole scene made anew: one above the other along the list.
    if (number_from_ && std::size_t(made.size()) == listed.size()) {
        double depth = *number_from_;
        for (const Stacked &entry : listed)
            entry.item->setZValue(depth += 1.0);
        return;
    }
    // New records at the end of the list share one depth above every other.
    std::size_t made_tail = 0;
    if (!made.isEmpty() && tail_of(made) == std::size_t(made.size())) {
        made_tail = std::size_t(made.size());
        const double depth = others_range(0, listed.size() - made_tail).first + 1.0;
        for (std::size_t i = listed.size() - made_tail; i < listed.size(); ++i)
            listed[i].item->setZValue(depth);
    }
    if (!moved.isEmpty()) {
        const std::size_t tail = tail_of(moved);
        const std::size_t head = head_of(moved);
        if (tail == std::size_t(moved.size())) {
            // To the front: one above the other, above every other item.
            const double top = others_range(0, listed.size() - tail).first;
            for (std::size_t i = 0; i < tail; ++i)
                listed[listed.size() - tail + i].item->setZValue(top + 1.0 + double(i));
        } else if (head == std::size_t(moved.size())) {
            // To the back: one below the other, below every other item, never under the band.
            const double bottom = others_range(head, listed.size()).second;
            for (std::size_t j = 0; j < head; ++j)
                listed[j].item->setZValue(std::max(ANNOTATION_DEPTH_FLOOR, bottom - 1.0 - double(head - 1 - j)));
        }
    }

    // What the canvas stacks must be what the list says; where it is not, every item is numbered
    // again along the list.
    bool in_order = true;
    for (std::size_t i = 1; i < listed.size() && in_order; ++i) {
        const double below = listed[i - 1].item->zValue();
        const double above = listed[i].item->zValue();
        const bool same_batch = i >= listed.size() - made_tail && i - 1 >= listed.size() - made_tail;
        in_order = above > below || (same_batch && above == below);
    }
    if (in_order)
        return;
    double depth = 0.0;
    for (const Stacked &entry : listed)
        entry.item->setZValue(depth += 1.0);
}

void AnnotationSceneSync::apply_visibility()
{
    // Gathered first: showing or hiding a selected item tells the scene's listeners, which may
    // change the document (and so this map) before the loop ends.
    QList<GraphicsItemPointer<QGraphicsItem>> shown;
    shown.reserve(items_.size());
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        shown << it.value();
    for (const GraphicsItemPointer<QGraphicsItem> &entry : std::as_const(shown)) {
        if (QGraphicsItem *item = entry.get())
            show_by_layer(item);
    }
}

void AnnotationSceneSync::show_by_layer(QGraphicsItem *item) const
{
    AnnotationItemInterface *annotation = annotation_item_of(item);
    if (auto *follower = annotation ? nullptr : dynamic_cast<LayerVisibleItem *>(item)) {
        follower->update_visibility(document_->layers());
        return;
    }
    if (annotation) {
        const bool shown = document_->is_layer_shown(project_layers::layer_of(*annotation->model()));
        // Relative to its group: a member of a hidden group stays hidden with it either way.
        if (item->isVisibleTo(item->parentItem()) != shown)
            item->setVisible(shown);
    }
    for (QGraphicsItem *child : item->childItems())
        show_by_layer(child);
}
