#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// What one change of the project's records did, as the document tells its listeners.
enum class ChangeKind {
    Added, // records came into the list (ids of top-level records, or of plan objects)
    Removed, // records left it
    FieldsChanged, // fields of records changed, or a record was replaced by another of the same id
    OrderChanged, // records moved within their list
    LayerVisibilityChanged, // layers were shown or hidden (layer ids)
    LayersChanged, // layers were added, removed, renamed or moved (layer ids)
    Reset, // the whole list was replaced (a load, a new project): listeners start over
};

// Which list a change is about.
enum class ChangePart { Annotations, Plan, Layers };

// One typed change: its kind, its list and the ids it concerns. For annotations, FieldsChanged
// names records at any depth (a group member too); the other kinds name top-level records.
struct DocumentChange
{
    ChangeKind kind = ChangeKind::FieldsChanged;
    ChangePart part = ChangePart::Annotations;
    QStringList ids;
};

// The changes of one edit, in the order they were made; a command that changes many records
// hands its listeners one batch. Consecutive changes of one kind and list share one entry.
class DocumentChangeBatch
{
public:
    void add(ChangeKind kind, ChangePart part, const QStringList &ids);
    void append(const DocumentChangeBatch &later);

    bool empty() const { return changes_.empty(); }
    const std::vector<DocumentChange> &changes() const { return changes_; }

    bool has(ChangeKind kind, ChangePart part) const;
    // Every id named by changes of that kind and list, each once.
    QSet<QString> ids(ChangeKind kind, ChangePart part) const;
    // Every id named by changes of the list, whatever their kind.
    QSet<QString> ids(ChangePart part) const;

private:
    std::vector<DocumentChange> changes_;
};

// Told of every batch of changes, after the document made them (so it reads the document as it
// now is). Must not change the document while it is told.
class DocumentListener
{
public:
    virtual ~DocumentListener() = default;
    virtual void document_changed(const DocumentChangeBatch &batch) = 0;
};
