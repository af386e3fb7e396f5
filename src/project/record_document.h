#pragma once

#include "project/document_changes.h"
#include "project/layer_record.h"
#include "project/record.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class GroupModel;

// The project's top-level annotation records, in the order they were added or loaded (which is
// the order they are drawn in); group members live inside their group, not here.
using AnnotationList = std::vector<std::shared_ptr<AnnotationRecord>>;
// The floor plan, in drawing order.
using PlanObjectList = std::vector<std::shared_ptr<PlanRecord>>;

// The records of one project: the annotation records (with the records held in groups, at any
// depth), the plan records and the layers. It owns their changes: every add, removal,
// replacement, field update and reordering goes through it, by record id, and it keeps the
// index from id to record at every depth. Each change is told to the listeners as one typed
// change; the changes made inside a Batch reach them as one batch when it ends. Before they are
// told, the rules between records (record_links::follow_changes) bring the records that link to
// the changed ones into line, inside the same batch: a box's label follows a renumbered sample,
// a probe's colour and result follow its samples' results.
//
// The records are shared objects: graphics items read the very records the document holds.
// Reading them is free; writing them goes through update_fields or replace_annotation, so that
// the document can tell who shows them. Interface thread only.
class RecordDocument
{
public:
    RecordDocument() = default;
    RecordDocument(const RecordDocument &) = delete;
    RecordDocument &operator=(const RecordDocument &) = delete;

    // --- Reading -------------------------------------------------------------------------------
    const AnnotationList &annotations() const { return annotations_; }
    const PlanObjectList &plan_objects() const { return plan_objects_; }
    const LayerList &layers() const { return layers_; }

    // The annotation record with this id, at any depth; null when there is none (or for "").
    std::shared_ptr<AnnotationRecord> find(const QString &id) const;
    // The top-level record with this id; null when there is none or it sits in a group.
    std::shared_ptr<AnnotationRecord> find_top_level(const QString &id) const;
    // The place of the top-level record with this id in the list, or -1.
    int place_of(const QString &id) const;
    // The id of the top-level record that holds this one (itself when it is top-level); "" when
    // the document holds no such record.
    QString top_level_of(const QString &id) const;
    // The group that holds this record directly; null for a top-level record or an unknown id.
    std::shared_ptr<GroupModel> group_of(const QString &id) const;
    bool holds(const QString &id) const { return held_.contains(id); }
    // Whether a top-level record has this id (find_top_level without taking a share of it).
    bool holds_top_level(const QString &id) const;
    // Every annotation id held, at any depth.
    QSet<QString> held_ids() const;
    // The ids of the top-level records, in list order.
    QStringList top_level_ids() const;
    // The ids of the records, at any depth, that link to others (ZPSO boxes, linked probes):
    // those whose label and look the rules between records keep (record_links).
    const QSet<QString> &link_holder_ids() const { return link_holders_; }

    std::shared_ptr<PlanRecord> find_plan_object(const QString &id) const;
    int plan_place_of(const QString &id) const;

    const LayerRecord *find_layer(const QString &id) const;
    int layer_place_of(const QString &id) const;
    // Whether a record of this layer is drawn: the layer exists and is visible ("" is "default",
    // which counts as visible until the list holds it). A record never names a layer that does not
    // exist; one that would is not drawn.
    bool is_layer_shown(const QString &layer_id) const;

    // --- Annotation records ----------------------------------------------------------------------
    // Puts the record into the list at `index` (the end for -1 or past the end), with its members.
    void insert_annotation(std::shared_ptr<AnnotationRecord> record, int index = -1);
    // Takes the record with this id out of the document: out of the list, or out of the group
    // that holds it (the group itself stays, even emptied). Null when there is none.
    std::shared_ptr<AnnotationRecord> take_annotation(const QString &id);
    // The same for many ids at once, in one pass over the list; the records taken, in the ids' order.
    // `former_places`, when given, receives the place each taken record had in the list (-1 for a
    // group member), in the same order.
    AnnotationList take_annotations(const QStringList &ids, std::vector<int> *former_places = nullptr);
    // Puts records back at the places they had in the list (as take_annotations reported them),
    // as if inserted one by one from the lowest place up, in one pass and one change. A record
    // without a place (-1) goes at the end.
    void insert_annotations(const AnnotationList &records, const std::vector<int> &places);
    // Puts `record` (same id) where the record with this id stands, at any depth. False when
    // there is none.
    bool replace_annotation(const QString &id, std::shared_ptr<AnnotationRecord> record);
    // Writes the fields the record has (keys it lacks are ignored) as Record::set_field does. False
    // when there is no such record or nothing could be written. Values are checked by the caller
    // (record_layer::edit_refusal), as the field table checks a file's.
    bool update_fields(const QString &id, const Json &changes);
    // Changes the record with this id in place (the object stays the one its holders share), as
    // the geometry edits do: a move, a scale, a turn of the whole image. False when there is none.
    bool edit_annotation(const QString &id, const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &change);
    // Puts the top-level records in the order of these ids; records not named follow, in their
    // order. The change names `moved` (the records that moved, as the caller sees it), else `order`.
    void reorder_annotations(const QStringList &order, const QStringList &moved = {});
    // Replaces the whole list (a load, a new project, a whole-image edit).
    void reset_annotations(AnnotationList records);

    // --- Plan records ----------------------------------------------------------------------------
    void insert_plan_object(std::shared_ptr<PlanRecord> record, int index = -1);
    std::shared_ptr<PlanRecord> take_plan_object(const QString &id);
    bool replace_plan_object(const QString &id, std::shared_ptr<PlanRecord> record);
    bool edit_plan_object(const QString &id, const std::function<void(const std::shared_ptr<PlanRecord> &)> &change);
    void reset_plan_objects(PlanObjectList records);

    // --- Layers ----------------------------------------------------------------------------------
    void insert_layer(LayerRecord layer, int index = -1);
    // Removes every layer with this id; false when there was none.
    bool remove_layer(const QString &id);
    bool set_layer_visible(const QString &id, bool visible);
    bool rename_layer(const QString &id, const QString &name);
    // Puts the layers in the order of these ids; layers not named follow, in their order.
    void reorder_layers(const QStringList &order);
    void reset_layers(LayerList layers);

    // --- Telling ---------------------------------------------------------------------------------
    void add_listener(DocumentListener *listener);
    void remove_listener(DocumentListener *listener);
    // Expires with the document: a listener that may outlive it asks before it leaves.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // Gathers the changes made during its life into one batch, told when the outermost one ends.
    class Batch
    {
    public:
        explicit Batch(RecordDocument &document);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        RecordDocument &document_;
    };

private:
    struct Held
    {
        std::shared_ptr<AnnotationRecord> record;
        // The group holding it directly; "" at the top level.
        QString parent;
    };

    void index_tree(const std::shared_ptr<AnnotationRecord> &record, const QString &parent);
    void unindex_tree(const AnnotationRecord &record);
    // The same when the caller knows the record's id already.
    void unindex_tree(const QString &id, const AnnotationRecord &record);
    void rebuild_index();
    // Whether the record is one whose links the rules follow, kept in link_holders_.
    void index_holder(const QString &id, const AnnotationRecord &record);
    void note(ChangeKind kind, ChangePart part, const QStringList &ids);
    // The rules between records, applied to what the batch about to be told changed.
    void settle();
    void tell(const DocumentChangeBatch &batch);

    AnnotationList annotations_;
    PlanObjectList plan_objects_;
    LayerList layers_;

    QHash<QString, Held> held_;
    QSet<QString> link_holders_;
    // Samples and probes whose number changed in the batch being gathered.
    QSet<QString> renumbered_;
    // Places in the lists, made again at their first use after a change of the list.
    mutable QHash<QString, int> places_;
    mutable bool places_stale_ = true;
    QHash<QString, std::shared_ptr<PlanRecord>> plan_held_;
    mutable QHash<QString, int> plan_places_;
    mutable bool plan_places_stale_ = true;

    std::vector<DocumentListener *> listeners_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
    int batch_depth_ = 0;
    DocumentChangeBatch pending_;
};

namespace record_layer {

// Why the record, once the changes are written into it, would be refused by the reader of a
// project file (a value outside a field's allowed set, a value of the wrong kind, a member a
// group cannot hold); none when the reader takes it. The reader's own field table decides.
std::optional<QString> edit_refusal(const Record &record, const Json &changes);

} // namespace record_layer
