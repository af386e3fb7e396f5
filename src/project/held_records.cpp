/*
 * Walks a project's records depth first, going down into groups, and builds the lookups on that
 * walk. The list functions pass a visitor to one shared recursion, which fixes the order and skips
 * null entries for them. Collecting the ids of a single record recurses on its own, since it
 * starts from a reference and not from a list.
 */
#include "project/held_records.h"

#include "project/annotation_models.h"

namespace {

void visit_held(const std::shared_ptr<AnnotationRecord> &record,
    const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &visit)
{
    // Visitors dereference the record without a check, so null entries must stop here.
    if (!record)
        return;
    visit(record);
    // This test is what makes the cast to GroupModel below valid.
    if (record->kind() != AnnotationKind::Group)
        return;
    for (const std::shared_ptr<AnnotationRecord> &member : static_cast<const GroupModel &>(*record).child_models)
        visit_held(member, visit);
}

} // namespace

void for_each_held_record(
    const AnnotationList &records, const std::function<void(const std::shared_ptr<AnnotationRecord> &)> &visit)
{
    for (const std::shared_ptr<AnnotationRecord> &record : records)
        visit_held(record, visit);
}

std::vector<std::shared_ptr<AnnotationModel>> held_samples_and_probes(const AnnotationList &records)
{
    std::vector<std::shared_ptr<AnnotationModel>> marks;
    for_each_held_record(records, [&marks](const std::shared_ptr<AnnotationRecord> &record) {
        if (record->kind() == AnnotationKind::Annotation)
            marks.push_back(std::static_pointer_cast<AnnotationModel>(record));
    });
    return marks;
}

std::shared_ptr<AnnotationRecord> find_held_record(const AnnotationList &records, const QString &id)
{
    if (id.isEmpty())
        return nullptr;
    std::shared_ptr<AnnotationRecord> found;
    // The walk cannot be stopped early, so the test on found keeps the first match when an id
    // occurs twice.
    for_each_held_record(records, [&found, &id](const std::shared_ptr<AnnotationRecord> &record) {
        if (!found && record->record_id() == id)
            found = record;
    });
    return found;
}

QStringList record_and_member_ids(const AnnotationRecord &record)
{
    QStringList ids { record.record_id() };
    if (record.kind() == AnnotationKind::Group) {
        for (const std::shared_ptr<AnnotationRecord> &member : static_cast<const GroupModel &>(record).child_models) {
            if (member)
                ids << record_and_member_ids(*member);
        }
    }
    return ids;
}
