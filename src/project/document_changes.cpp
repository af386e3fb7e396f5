/*
 * Keeps the changes of one edit in order and answers questions about them. New entries pass
 * through add, which merges neighbours; append replays the later batch through it, so the seam
 * between two batches merges as well. The queries scan the list and gather ids into sets, which
 * drops repeats and order.
 */
#include "project/document_changes.h"

void DocumentChangeBatch::add(ChangeKind kind, ChangePart part, const QStringList &ids)
{
    // Only the last entry is compared, so Added, Removed, Added of one list stays three entries.
    if (!changes_.empty() && changes_.back().kind == kind && changes_.back().part == part) {
        changes_.back().ids << ids;
        return;
    }
    changes_.push_back({ kind, part, ids });
}

void DocumentChangeBatch::append(const DocumentChangeBatch &later)
{
    for (const DocumentChange &change : later.changes_)
        add(change.kind, change.part, change.ids);
}

bool DocumentChangeBatch::has(ChangeKind kind, ChangePart part) const
{
    for (const DocumentChange &change : changes_) {
        if (change.kind == kind && change.part == part)
            return true;
    }
    return false;
}

namespace {

void gather_ids(QSet<QString> &found, const QStringList &ids)
{
    if (found.isEmpty()) {
        found = QSet<QString>(ids.cbegin(), ids.cend());
        return;
    }
    for (const QString &id : ids)
        found.insert(id);
}

} // namespace

QSet<QString> DocumentChangeBatch::ids(ChangeKind kind, ChangePart part) const
{
    QSet<QString> found;
    for (const DocumentChange &change : changes_) {
        if (change.kind == kind && change.part == part)
            gather_ids(found, change.ids);
    }
    return found;
}

QSet<QString> DocumentChangeBatch::ids(ChangePart part) const
{
    QSet<QString> found;
    for (const DocumentChange &change : changes_) {
        if (change.part == part)
            gather_ids(found, change.ids);
    }
    return found;
}
