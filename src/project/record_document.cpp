/*
 * Holds annotation records, plan records and layers as ordered lists and tells listeners what
 * changed in them. An index beside the annotation list maps an id to its record and parent group,
 * so members nested in groups are found as directly as top-level records. A changing method
 * updates the list and index first and calls note() last, because note() may close the outermost
 * batch. Closing it lets the link rules follow the change, then hands listeners everything
 * gathered. Positions are cached and worked out again only when asked for after a change that made
 * them stale.
 */
#include "project/record_document.h"

#include "foundation/logger.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/record_links.h"
#include "project/record_schema.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Null for a record that is not a group. The pointer leads into the record itself, so it is good
// only while that group lives.
const MemberList *members_of(const AnnotationRecord &record)
{
    return record.kind() == AnnotationKind::Group ? &static_cast<const GroupModel &>(record).child_models : nullptr;
}

bool holds_links(const AnnotationRecord &record)
{
    // A Zpso record counts whatever it contains, an annotation only while its list of linked
    // probes is not empty. The answer can therefore change with a field write, and index_holder
    // has to be called after one.
    if (record.kind() == AnnotationKind::Zpso)
        return true;
    return record.kind() == AnnotationKind::Annotation
        && !static_cast<const AnnotationModel &>(record).linked_probe_ids.isEmpty();
}

// The number of a sample or probe, to tell whether a change renumbered it.
std::optional<QString> number_of(const AnnotationRecord &record)
{
    // nullopt differs from every string, the empty one included, so replacing an annotation by a
    // record of another kind also counts as a renumbering.
    if (record.kind() != AnnotationKind::Annotation)
        return std::nullopt;
    return static_cast<const AnnotationModel &>(record).number;
}

// Stable order by a rank per id; ids without one keep their place after the ranked ones.
template <class List, class IdOf> void sort_by_order(List &list, const QStringList &order, IdOf id_of)
{
    QHash<QString, int> rank;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // An id given twice in `order` keeps its first rank.
        if (!rank.contains(order[i]))
            rank.insert(order[i], int(i));
    }
    // One more than the highest rank possible, so ids missing from `order` sort last. With A B C D
    // and the order C, A, the ranks are 1 2 0 2 and the result is C A B D.
    const int unranked = int(order.size());
    std::stable_sort(list.begin(), list.end(), [&](const auto &a, const auto &b) {
        return rank.value(id_of(a), unranked) < rank.value(id_of(b), unranked);
    });
}

} // namespace

// --- Reading -----------------------------------------------------------------------------------

std::shared_ptr<AnnotationRecord> RecordDocument::find(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    const auto found = held_.constFind(id);
    return found == held_.cend() ? nullptr : found->record;
}

std::shared_ptr<AnnotationRecord> RecordDocument::find_top_level(const QString &id) const
{
    // An empty parent marks a top-level record; a member of a group is held but gives null here.
    const auto found = held_.constFind(id);
    return found == held_.cend() || !found->parent.isEmpty() ? nullptr : found->record;
}

bool RecordDocument::holds_top_level(const QString &id) const
{
    const auto found = held_.constFind(id);
    return found != held_.cend() && found->parent.isEmpty();
}

int RecordDocument::place_of(const QString &id) const
{
    if (!find_top_level(id))
        return -1;
    // The cache is filled from a const method, on the first question after a change that shifted
    // positions. Where an id is listed twice, the lower position is kept.
    if (places_stale_) {
        places_.clear();
        places_.reserve(qsizetype(annotations_.size()));
        for (std::size_t i = 0; i < annotations_.size(); ++i) {
            const QString record_id = annotations_[i]->record_id();
            if (!places_.contains(record_id))
                places_.insert(record_id, int(i));
        }
        places_stale_ = false;
    }
    return places_.value(id, -1);
}

QString RecordDocument::top_level_of(const QString &id) const
{
    QString current = id;
    // Climbs from parent to parent until one is empty. The bound ends the loop even if parents
    // formed a ring; running out of steps gives an empty string, as an unknown id does.
    for (int depth = 0; depth <= MAX_RECORD_NESTING + 1; ++depth) {
        const auto found = held_.constFind(current);
        if (found == held_.cend())
            return QString();
        if (found->parent.isEmpty())
            return current;
        current = found->parent;
    }
    return QString();
}

std::shared_ptr<GroupModel> RecordDocument::group_of(const QString &id) const
{
    const auto found = held_.constFind(id);
    if (found == held_.cend() || found->parent.isEmpty())
        return nullptr;
    // The cast is unchecked: it relies on a non-empty parent id naming a group, as index_tree
    // records it when it goes down into members.
    return std::static_pointer_cast<GroupModel>(find(found->parent));
}

QSet<QString> RecordDocument::held_ids() const
{
    // Members of groups are included, unlike in top_level_ids().
    QSet<QString> ids;
    ids.reserve(held_.size());
    for (auto it = held_.cbegin(); it != held_.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

QStringList RecordDocument::top_level_ids() const
{
    QStringList ids;
    ids.reserve(qsizetype(annotations_.size()));
    for (const auto &record : annotations_)
        ids << record->record_id();
    return ids;
}

std::shared_ptr<PlanRecord> RecordDocument::find_plan_object(const QString &id) const
{
    return plan_held_.value(id);
}

int RecordDocument::plan_place_of(const QString &id) const
{
    if (!plan_held_.contains(id))
        return -1;
    if (plan_places_stale_) {
        plan_places_.clear();
        for (std::size_t i = 0; i < plan_objects_.size(); ++i) {
            const QString record_id = plan_objects_[i]->record_id();
            if (!plan_places_.contains(record_id))
                plan_places_.insert(record_id, int(i));
        }
        plan_places_stale_ = false;
    }
    return plan_places_.value(id, -1);
}

const LayerRecord *RecordDocument::find_layer(const QString &id) const
{
    const int place = layer_place_of(id);
    // Points into `layers_`, so it must not be kept across a call that adds, removes or reorders
    // layers.
    return place < 0 ? nullptr : &layers_[place];
}

int RecordDocument::layer_place_of(const QString &id) const
{
    for (qsizetype i = 0; i < layers_.size(); ++i) {
        if (layers_[i].id == id)
            return int(i);
    }
    return -1;
}

bool RecordDocument::is_layer_shown(const QString &layer_id) const
{
    // An empty layer id means the default layer. A missing layer of any other id counts as hidden.
    const QString id = layer_id.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : layer_id;
    const LayerRecord *layer = find_layer(id);
    // The default layer heads the list once the layer panel has shown it; until then it is visible.
    if (!layer)
        return id == QLatin1String(LayerRecord::DEFAULT_ID);
    return layer->visible;
}

// --- Index -------------------------------------------------------------------------------------

void RecordDocument::index_tree(const std::shared_ptr<AnnotationRecord> &record, const QString &parent)
{
    if (!record)
        return;
    const QString id = record->record_id();
    // The first record of an id is the one found; a file holding an id twice keeps both records.
    if (!held_.contains(id)) {
        held_.insert(id, Held { record, parent });
        index_holder(id, *record);
    }
    // Members are visited even when the group's own id was already held, so those with ids not yet
    // known can still be found.
    if (const MemberList *members = members_of(*record)) {
        for (const auto &member : *members)
            index_tree(member, id);
    }
}

void RecordDocument::unindex_tree(const AnnotationRecord &record)
{
    unindex_tree(record.record_id(), record);
}

// Takes the id apart from the record, so that an entry can be removed under the very id it was
// looked up by.
void RecordDocument::unindex_tree(const QString &id, const AnnotationRecord &record)
{
    const auto found = held_.find(id);
    // The pointer is compared as well as the id: when two records share an id, removing the one
    // that is not indexed must leave the other's entry alone. Erasing may drop a reference to the
    // record, so callers hold their own shared pointer to it during the call.
    if (found != held_.end() && found->record.get() == &record) {
        held_.erase(found);
        link_holders_.remove(id);
    }
    if (const MemberList *members = members_of(record)) {
        for (const auto &member : *members) {
            if (member)
                unindex_tree(*member);
        }
    }
}

void RecordDocument::index_holder(const QString &id, const AnnotationRecord &record)
{
    // Works in both directions, so it can be called again after any edit. settle() skips the link
    // rules altogether when this set is empty.
    if (holds_links(record))
        link_holders_.insert(id);
    else
        link_holders_.remove(id);
}

void RecordDocument::rebuild_index()
{
    held_.clear();
    link_holders_.clear();
    held_.reserve(qsizetype(annotations_.size()));
    // Records are indexed in list order, so of two with the same id the earlier one is found.
    for (const auto &record : annotations_)
        index_tree(record, QString());
    places_stale_ = true;
}

// --- Annotation records ------------------------------------------------------------------------

void RecordDocument::insert_annotation(std::shared_ptr<AnnotationRecord> record, int index)
{
    if (!record)
        return;
    const QString id = record->record_id();
    // A negative index or one past the end appends.
    const bool at_end = index < 0 || std::size_t(index) >= annotations_.size();
    if (at_end) {
        annotations_.push_back(record);
        // Appending moves no other record, so a fresh cache is extended instead of being thrown
        // away. An insertion in the middle shifts all that follows: index 1 in a list of three
        // moves the former 1 and 2 to 2 and 3.
        if (!places_stale_ && !places_.contains(id))
            places_.insert(id, int(annotations_.size()) - 1);
    } else {
        annotations_.insert(annotations_.begin() + index, record);
        places_stale_ = true;
    }
    index_tree(record, QString());
    note(ChangeKind::Added, ChangePart::Annotations, { id });
}

std::shared_ptr<AnnotationRecord> RecordDocument::take_annotation(const QString &id)
{
    const auto found = held_.constFind(id);
    if (found == held_.cend())
        return nullptr;
    // Copied before anything is erased: `found` points at the index entry that unindex_tree
    // removes.
    std::shared_ptr<AnnotationRecord> record = found->record;
    const QString parent = found->parent;
    if (parent.isEmpty()) {
        const int place = place_of(id);
        if (place < 0)
            return nullptr;
        const bool last = std::size_t(place) + 1 == annotations_.size();
        annotations_.erase(annotations_.begin() + place);
        // Removing the last record shifts nobody, so dropping its one cache entry is enough.
        if (last)
            places_.remove(id);
        else
            places_stale_ = true;
        unindex_tree(*record);
        note(ChangeKind::Removed, ChangePart::Annotations, { id });
        return record;
    }
    const std::shared_ptr<GroupModel> group = std::static_pointer_cast<GroupModel>(find(parent));
    MemberList &members = group->child_models;
    const auto at = std::find(members.begin(), members.end(), record);
    if (at == members.end())
        return nullptr;
    members.erase(at);
    unindex_tree(*record);
    // Taking a member out is told as a change of its direct parent, not as a removal of the
    // member.
    note(ChangeKind::FieldsChanged, ChangePart::Annotations, { parent });
    return record;
}

AnnotationList RecordDocument::take_annotations(const QStringList &ids, std::vector<int> *former_places)
{
    AnnotationList taken;
    std::vector<int> places;
    // Top-level records leaving, by where they stand in `taken`.
    QHash<const AnnotationRecord *, std::size_t> leaving;
    QStringList leaving_ids;
    std::vector<std::size_t> leaving_places;
    for (const QString &id : ids) {
        const auto found = held_.constFind(id);
        // Unknown ids are skipped, so `taken` can be shorter than `ids`. `former_places` runs
        // parallel to `taken`, not to `ids`.
        if (found == held_.cend())
            continue;
        if (!found->parent.isEmpty()) {
            // Members leave one by one, each with its own note, so listeners are told after each
            // unless a batch is open. Their place is -1 because they had none in the top-level
            // list.
            if (auto member = take_annotation(id)) {
                taken.push_back(std::move(member));
                places.push_back(-1);
            }
            continue;
        }
        // A top-level id given twice is taken once.
        if (leaving.contains(found->record.get()))
            continue;
        leaving.insert(found->record.get(), taken.size());
        leaving_ids << id;
        leaving_places.push_back(taken.size());
        // Moved out of the list below.
        taken.emplace_back();
        places.push_back(-1);
    }
    if (!leaving.isEmpty()) {
        // One pass: the records that stay move up over those that leave.
        std::size_t kept = 0;
        // `kept` never passes `i`, so no record is overwritten before it is read. Taking B and D
        // from A B C D E leaves A C E and gives the places 1 and 3, both counted in the list as it
        // was before.
        for (std::size_t i = 0; i < annotations_.size(); ++i) {
            const auto at = leaving.constFind(annotations_[i].get());
            if (at == leaving.cend()) {
                annotations_[kept++] = std::move(annotations_[i]);
            } else if (!taken[*at]) {
                places[*at] = int(i);
                taken[*at] = std::move(annotations_[i]);
            }
        }
        // Cuts off the tail, whose records have already been moved to the front or into `taken`.
        annotations_.resize(kept);
        for (qsizetype i = 0; i < leaving_ids.size(); ++i) {
            std::shared_ptr<AnnotationRecord> &record = taken[leaving_places[std::size_t(i)]];
            if (!record) // indexed but not listed: the index still holds it
                record = held_.value(leaving_ids[i]).record;
            unindex_tree(leaving_ids[i], *record);
        }
        places_stale_ = true;
        // All top-level records leave under a single note, after the list and the index agree
        // again.
        note(ChangeKind::Removed, ChangePart::Annotations, leaving_ids);
    }
    if (former_places)
        *former_places = std::move(places);
    return taken;
}

void RecordDocument::insert_annotations(const AnnotationList &records, const std::vector<int> &places)
{
    struct Placed
    {
        int place;
        std::size_t given; // records of one place come in the order given
        const std::shared_ptr<AnnotationRecord> *record;
    };
    std::vector<Placed> coming;
    coming.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i]) {
            // A missing or negative place becomes the largest int, which puts the record after all
            // that stay.
            const int place = i < places.size() && places[i] >= 0 ? places[i] : std::numeric_limits<int>::max();
            coming.push_back({ place, i, &records[i] });
        }
    }
    if (coming.empty())
        return;
    std::sort(coming.begin(), coming.end(),
        [](const Placed &a, const Placed &b) { return a.place != b.place ? a.place < b.place : a.given < b.given; });
    // A merge: each record comes in once the list before it is as long as its place.
    AnnotationList merged;
    merged.reserve(annotations_.size() + coming.size());
    std::size_t stay = 0;
    QStringList ids;
    ids.reserve(qsizetype(coming.size()));
    for (const Placed &entry : coming) {
        // Places are positions in the finished list, the counterpart of what take_annotations
        // reports. With A C E, and B at 1 and D at 3: A goes in, then B, then C, then D, and the
        // loop below adds E.
        while (stay < annotations_.size() && merged.size() < std::size_t(entry.place))
            merged.push_back(std::move(annotations_[stay++]));
        merged.push_back(*entry.record);
        // Indexing here is possible although `annotations_` is half moved out, because index_tree
        // reads only the record and the index.
        index_tree(*entry.record, QString());
        ids << (*entry.record)->record_id();
    }
    while (stay < annotations_.size())
        merged.push_back(std::move(annotations_[stay++]));
    annotations_ = std::move(merged);
    places_stale_ = true;
    note(ChangeKind::Added, ChangePart::Annotations, ids);
}

bool RecordDocument::replace_annotation(const QString &id, std::shared_ptr<AnnotationRecord> record)
{
    const auto found = held_.constFind(id);
    // The new record must carry the same id, since parents, caches and listeners go on referring
    // to it.
    if (found == held_.cend() || !record || record->record_id() != id)
        return false;
    const std::shared_ptr<AnnotationRecord> former = found->record;
    const QString parent = found->parent;
    // The same object handed back means it was edited in place. Only its standing as a link holder
    // is worked out again; the list and the member index stay as they are.
    if (former == record) {
        index_holder(id, *record);
        note(ChangeKind::FieldsChanged, ChangePart::Annotations, { id });
        return true;
    }
    // Recorded before note(), which may settle the batch at once and read `renumbered_` there.
    if (number_of(*former) != number_of(*record))
        renumbered_.insert(id);
    if (parent.isEmpty()) {
        const int place = place_of(id);
        if (place < 0)
            return false;
        annotations_[std::size_t(place)] = record;
    } else {
        MemberList &members = std::static_pointer_cast<GroupModel>(find(parent))->child_models;
        const auto at = std::find(members.begin(), members.end(), former);
        if (at == members.end())
            return false;
        *at = record;
    }
    // The former record must go first: index_tree keeps the first record of an id and would pass
    // over the new one. `former` is a copy of the pointer, so the old record is still alive here.
    unindex_tree(*former);
    index_tree(record, parent);
    note(ChangeKind::FieldsChanged, ChangePart::Annotations, { id });
    return true;
}

bool RecordDocument::update_fields(const QString &id, const Json &changes)
{
    const std::shared_ptr<AnnotationRecord> record = find(id);
    if (!record || !changes.is_object())
        return false;
    // Read before the record leaves the index, where its parent is stored.
    const QString parent = held_.value(id).parent;
    const bool regroups = changes.contains("child_models") && record->has_field("child_models");
    // The old members have to be unindexed while the group still lists them; after the write they
    // could no longer be reached from it.
    if (regroups)
        unindex_tree(*record);
    const std::optional<QString> number = number_of(*record);
    bool written = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The id is what the document knows the record by: it never changes here.
        if (it.key() != "id" && record->has_field(it.key()))
            written = record->set_field(it.key(), it.value()) || written;
    }
    if (regroups)
        index_tree(record, parent);
    else
        index_holder(id, *record);
    if (number != number_of(*record))
        renumbered_.insert(id);
    // Nothing is told when no field took its value, and the caller gets false.
    if (written)
        note(ChangeKind::FieldsChanged, ChangePart::Annotations, { id });
    return written;
}

bool RecordDocument::edit_annotation(
    const QString &id, const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &change)
{
    const std::shared_ptr<AnnotationRecord> record = find(id);
    if (!record)
        return false;
    const QString parent = held_.value(id).parent;
    const std::optional<QString> number = number_of(*record);
    // Members may come and go with the change: the record's part of the index is made again.
    unindex_tree(*record);
    // `change` works on the live record while it is out of the index, so looking it up by id
    // during the call finds nothing. The change is told afterwards whether or not `change` altered
    // anything.
    change(record);
    index_tree(record, parent);
    if (number != number_of(*record))
        renumbered_.insert(id);
    note(ChangeKind::FieldsChanged, ChangePart::Annotations, { id });
    return true;
}

void RecordDocument::reorder_annotations(const QStringList &order, const QStringList &moved)
{
    const QStringList before = top_level_ids();
    sort_by_order(annotations_, order, [](const std::shared_ptr<AnnotationRecord> &record) {
        return record->record_id();
    });
    places_stale_ = true;
    // Compared by ids, so an order that moves nothing is not told. Without `moved`, the whole of
    // `order` is reported.
    if (top_level_ids() != before)
        note(ChangeKind::OrderChanged, ChangePart::Annotations, moved.isEmpty() ? order : moved);
}

void RecordDocument::reset_annotations(AnnotationList records)
{
    // Null records are dropped because place_of() and top_level_ids() read each entry without a
    // test.
    records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
    annotations_ = std::move(records);
    rebuild_index();
    note(ChangeKind::Reset, ChangePart::Annotations, {});
}

// --- Plan records ------------------------------------------------------------------------------

void RecordDocument::insert_plan_object(std::shared_ptr<PlanRecord> record, int index)
{
    if (!record)
        return;
    const QString id = record->record_id();
    if (index < 0 || std::size_t(index) >= plan_objects_.size())
        plan_objects_.push_back(record);
    else
        plan_objects_.insert(plan_objects_.begin() + index, record);
    plan_places_stale_ = true;
    // When the id is already held, the new record joins the list but the earlier one stays the one
    // found.
    if (!plan_held_.contains(id))
        plan_held_.insert(id, record);
    note(ChangeKind::Added, ChangePart::Plan, { id });
}

std::shared_ptr<PlanRecord> RecordDocument::take_plan_object(const QString &id)
{
    const int place = plan_place_of(id);
    if (place < 0)
        return nullptr;
    // The copy keeps the record alive once both the list and the index have let go of it.
    std::shared_ptr<PlanRecord> record = plan_objects_[std::size_t(place)];
    plan_objects_.erase(plan_objects_.begin() + place);
    plan_places_stale_ = true;
    plan_held_.remove(id);
    // Another record of the same id (a file holding it twice) is found from now on.
    for (const auto &other : plan_objects_) {
        if (other->record_id() == id) {
            plan_held_.insert(id, other);
            break;
        }
    }
    note(ChangeKind::Removed, ChangePart::Plan, { id });
    return record;
}

bool RecordDocument::replace_plan_object(const QString &id, std::shared_ptr<PlanRecord> record)
{
    const int place = plan_place_of(id);
    if (place < 0 || !record || record->record_id() != id)
        return false;
    // Neither the position nor the id changes, so the place cache stays valid.
    plan_objects_[std::size_t(place)] = record;
    plan_held_.insert(id, record);
    note(ChangeKind::FieldsChanged, ChangePart::Plan, { id });
    return true;
}

bool RecordDocument::edit_plan_object(const QString &id, const std::function<void(const std::shared_ptr<PlanRecord> &)> &change)
{
    const std::shared_ptr<PlanRecord> record = find_plan_object(id);
    if (!record)
        return false;
    // `change` must leave the id alone: `plan_held_` is keyed by it and is not made again here,
    // unlike the annotation index in edit_annotation.
    change(record);
    note(ChangeKind::FieldsChanged, ChangePart::Plan, { id });
    return true;
}

void RecordDocument::reset_plan_objects(PlanObjectList records)
{
    records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
    plan_objects_ = std::move(records);
    plan_held_.clear();
    for (const auto &record : plan_objects_) {
        const QString id = record->record_id();
        if (!plan_held_.contains(id))
            plan_held_.insert(id, record);
    }
    plan_places_stale_ = true;
    note(ChangeKind::Reset, ChangePart::Plan, {});
}

// --- Layers ------------------------------------------------------------------------------------

void RecordDocument::insert_layer(LayerRecord layer, int index)
{
    // Copied first, because the layer is moved away before its id is told.
    const QString id = layer.id;
    if (index < 0 || index >= layers_.size())
        layers_.append(std::move(layer));
    else
        layers_.insert(index, std::move(layer));
    note(ChangeKind::LayersChanged, ChangePart::Layers, { id });
}

bool RecordDocument::remove_layer(const QString &id)
{
    // Removes every layer of this id. Records are not touched; is_layer_shown() then answers false
    // for the id, unless it is the default one.
    const qsizetype removed = layers_.removeIf([&id](const LayerRecord &layer) { return layer.id == id; });
    if (removed == 0)
        return false;
    note(ChangeKind::LayersChanged, ChangePart::Layers, { id });
    return true;
}

bool RecordDocument::set_layer_visible(const QString &id, bool visible)
{
    bool changed = false;
    for (LayerRecord &layer : layers_) {
        // Showing and hiding has its own change kind, so listeners can tell it apart from a change
        // to the layers themselves. Setting the state a layer already has tells nothing.
        if (layer.id == id && layer.visible != visible) {
            layer.visible = visible;
            changed = true;
        }
    }
    if (changed)
        note(ChangeKind::LayerVisibilityChanged, ChangePart::Layers, { id });
    return changed;
}

bool RecordDocument::rename_layer(const QString &id, const QString &name)
{
    const int place = layer_place_of(id);
    // An unknown layer and an unchanged name both give false, and neither is told.
    if (place < 0 || layers_[place].name == name)
        return false;
    layers_[place].name = name;
    note(ChangeKind::LayersChanged, ChangePart::Layers, { id });
    return true;
}

void RecordDocument::reorder_layers(const QStringList &order)
{
    QStringList before;
    // as_const keeps the loop from detaching a list that shares its data with a copy.
    for (const LayerRecord &layer : std::as_const(layers_))
        before << layer.id;
    sort_by_order(layers_, order, [](const LayerRecord &layer) { return layer.id; });
    QStringList after;
    for (const LayerRecord &layer : std::as_const(layers_))
        after << layer.id;
    if (after != before)
        note(ChangeKind::LayersChanged, ChangePart::Layers, order);
}

void RecordDocument::reset_layers(LayerList layers)
{
    layers_ = std::move(layers);
    note(ChangeKind::Reset, ChangePart::Layers, {});
}

// --- Telling -----------------------------------------------------------------------------------

void RecordDocument::add_listener(DocumentListener *listener)
{
    // Null and already known listeners are ignored, so nobody is told twice. The pointers are not
    // owned: a listener must be removed before it is destroyed.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void RecordDocument::remove_listener(DocumentListener *listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void RecordDocument::note(ChangeKind kind, ChangePart part, const QStringList &ids)
{
    // A change made alone is a batch of one: the rules follow it as they follow any batch.
    const Batch batch(*this);
    // The local batch closes when this function returns. If no other is open, the rules run and
    // listeners are told before note() comes back to its caller.
    pending_.add(kind, part, ids);
}

void RecordDocument::settle()
{
    const bool everything = pending_.has(ChangeKind::Reset, ChangePart::Annotations);
    // The rules are needed only when some record holds links and annotations were added, changed
    // or reset; removals, reorderings, plan and layer changes alone do not call them. The
    // renumbered ids are dropped so that they do not leak into the next batch.
    if (link_holders_.isEmpty()
        || (!everything && !pending_.has(ChangeKind::Added, ChangePart::Annotations)
            && !pending_.has(ChangeKind::FieldsChanged, ChangePart::Annotations))) {
        renumbered_.clear();
        return;
    }
    QSet<QString> changed = pending_.ids(ChangeKind::FieldsChanged, ChangePart::Annotations);
    // A group that came in brings its members: a probe among them, or a sample one links to.
    for (const QString &id : pending_.ids(ChangeKind::Added, ChangePart::Annotations)) {
        const auto record = find(id);
        if (record && record->kind() == AnnotationKind::Group) {
            for (const QString &held : record_and_member_ids(*record))
                changed.insert(held);
        } else {
            changed.insert(id);
        }
    }
    // Emptied before the rules run, since their own edits may add ids to it. Those are cleared
    // afterwards and not followed a second time.
    const QSet<QString> renumbered = std::exchange(renumbered_, {});
    // Called while the batch is still open: what the rules change is told with its cause.
    record_links::follow_changes(*this, changed, renumbered, everything);
    renumbered_.clear();
}

void RecordDocument::tell(const DocumentChangeBatch &batch)
{
    // A listener may go while others are told (a window closing): each is looked for again.
    const std::vector<DocumentListener *> listeners = listeners_;
    for (DocumentListener *listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->document_changed(batch);
    }
}

RecordDocument::Batch::Batch(RecordDocument &document)
    : document_(document)
{
    // Batches nest by counting; only the outermost one settles and tells. The batch keeps a
    // reference, so the document must outlive it.
    ++document_.batch_depth_;
}

RecordDocument::Batch::~Batch()
{
    // An inner batch leaves its changes in `pending_` for the outer one, and an outermost batch
    // without changes tells nobody.
    if (document_.batch_depth_ > 1 || document_.pending_.empty()) {
        --document_.batch_depth_;
        return;
    }
    // An exception leaving a destructor would end the program, so a failure of the rules is logged
    // and the telling goes on. The depth is still 1 here, so edits made by the rules nest and join
    // this batch.
    try {
        document_.settle();
    } catch (const std::exception &e) {
        // The records are as the change left them; what is told is still all that changed.
        logger().error(QStringLiteral("Règles entre annotations non appliquées : %1").arg(QString::fromUtf8(e.what())));
    }
    // The depth drops and `pending_` is emptied before anyone is told: a change made by a listener
    // then starts a batch of its own instead of adding to the one being read. The explicit reset
    // is there because a moved-from object need not be empty.
    --document_.batch_depth_;
    const DocumentChangeBatch batch = std::move(document_.pending_);
    document_.pending_ = DocumentChangeBatch();
    document_.tell(batch);
}

// --- Checks at edit ----------------------------------------------------------------------------

namespace record_layer {

// Returns nullopt when the edit is acceptable, otherwise the message to show. The changes are
// tried on a copy, so the record passed in keeps its values.
std::optional<QString> edit_refusal(const Record &record, const Json &changes)
{
    // Changes that are not a JSON object are left out, and the record is then checked as it
    // stands.
    const std::shared_ptr<Record> written = changes.is_object() ? record.copy_with(changes) : record.deep_copy();
    if (!written)
        return QStringLiteral("valeurs illisibles");
    std::vector<FieldIssue> issues;
    // The copy is written to JSON and built again under its schema, so the check covers the whole
    // record and not just the changed fields. The issues gathered on the way make up the refusal
    // message.
    if (try_build(record.schema(), written->to_json(), &issues))
        return std::nullopt;
    return validation_message(record.kind_name(), issues);
}

} // namespace record_layer
