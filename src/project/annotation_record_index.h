#pragma once

#include "project/project_state.h"

#include <QHash>
#include <QString>

#include <memory>

// Finds the project's top-level annotation records by id without walking the list, for the
// commands that look up thousands of ids at each execute and undo. The list stays the one
// truth and is edited in place by many hands (the project manager, the commands, the loaders,
// a load that replaces it whole), so the index trusts nothing it remembers: a place is given
// only after the record standing there has been seen to carry the id, and an id it does not
// know is looked for in the list before "none" is answered. Whenever either check finds the
// list changed, the index is built anew from it. Interface thread only.
class AnnotationRecordIndex
{
public:
    // `records` must outlive the index (the project state's list, which is never replaced).
    explicit AnnotationRecordIndex(const AnnotationList &records);

    // The place in the list of a record with this id, or -1 (also for an empty id).
    int place_of(const QString &id) const;
    // The record with this id, or null.
    std::shared_ptr<AnnotationRecord> find(const QString &id) const;

private:
    bool holds(int place, const QString &id) const;
    void rebuild() const;

    const AnnotationList &records_;
    // Id to the first place it was met at when the index was last built.
    mutable QHash<QString, int> places_;
};
