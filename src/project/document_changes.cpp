#include "project/document_changes.h"

void DocumentChangeBatch::add(ChangeKind kind, ChangePart part, const QStringList &ids)
{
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

QSet<QString> DocumentChangeBatch::ids(ChangeKind kind, ChangePart part) const
{
    QSet<QString> found;
    for (const DocumentChange &change : changes_) {
        if (change.kind == kind && change.part == part)
            found.unite(QSet<QString>(change.ids.cbegin(), change.ids.cend()));
    }
    return found;
}

QSet<QString> DocumentChangeBatch::ids(ChangePart part) const
{
    QSet<QString> found;
    for (const DocumentChange &change : changes_) {
        if (change.part == part)
            found.unite(QSet<QString>(change.ids.cbegin(), change.ids.cend()));
    }
    return found;
}
