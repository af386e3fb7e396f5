#include "project/record_links.h"

#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/mark_layout.h"

#include <algorithm>

namespace record_links {

namespace {

const QStringList *links_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return &static_cast<const ZPSOModel &>(record).linked_probe_ids;
    if (record.kind() == AnnotationKind::Annotation)
        return &static_cast<const AnnotationModel &>(record).linked_probe_ids;
    return nullptr;
}

QString label_prefix(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return QStringLiteral("ZPSO: ");
    if (record.kind() == AnnotationKind::Annotation) {
        const QString type = static_cast<const AnnotationModel &>(record).probe_type;
        if (type == QLatin1String("sv") || type == QLatin1String("sd"))
            return type.toUpper() + QStringLiteral(": ");
    }
    return QString();
}

QString label_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return static_cast<const ZPSOModel &>(record).text;
    if (record.kind() == AnnotationKind::Annotation)
        return static_cast<const AnnotationModel &>(record).number;
    return QString();
}

template <class Find> QStringList numbers_of(const QStringList &ids, Find &&find)
{
    QStringList numbers;
    for (const QString &id : ids) {
        const std::shared_ptr<AnnotationRecord> linked = find(id);
        if (linked && linked->kind() == AnnotationKind::Annotation)
            numbers << static_cast<const AnnotationModel &>(*linked).number;
    }
    return numbers;
}

// The changes that give a holder these links, with its made label following.
template <class Find> Json relinked(const AnnotationRecord &holder, const QStringList &links, Find &&find)
{
    Json changes = Json::object();
    Json list = Json::array();
    for (const QString &id : links)
        list.push_back(id.toStdString());
    changes["linked_probe_ids"] = std::move(list);
    if (const std::optional<QString> label = made_label(holder, numbers_of(links, find)))
        changes[label_field(holder)] = label->toStdString();
    return mark_layout::with_tips_clear(holder, std::move(changes));
}

Json arrows_of(const AnnotationRecord &record)
{
    Json arrows = Json::object();
    for (const char *field : { "end_positions", "end_pos" }) {
        if (record.has_field(field))
            arrows[field] = record.get_field(field);
    }
    return arrows;
}

} // namespace

const char *label_field(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return "text";
    if (record.kind() == AnnotationKind::Annotation)
        return "number";
    return "";
}

std::optional<QString> made_label(const AnnotationRecord &holder, const QStringList &linked_numbers)
{
    const QString prefix = label_prefix(holder);
    // "ZPSO:" without its space counts too: the item reads the numbers after the colon.
    if (prefix.isEmpty() || !label_of(holder).startsWith(prefix.trimmed()))
        return std::nullopt;
    QStringList numbers = linked_numbers;
    std::stable_sort(numbers.begin(), numbers.end(), natural_less);
    return prefix + numbers.join(QStringLiteral(", "));
}

std::vector<LinkState> links_to(const RecordDocument &document, const QSet<QString> &ids)
{
    std::vector<LinkState> states;
    if (ids.isEmpty())
        return states;
    for_each_held_record(document.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        const QStringList *links = links_of(*record);
        if (!links || std::none_of(links->cbegin(), links->cend(), [&ids](const QString &id) { return ids.contains(id); }))
            return;
        states.push_back({ record->record_id(), *links, record->get_field(label_field(*record)), arrows_of(*record) });
    });
    return states;
}

std::vector<LinkState> cut_links(RecordDocument &document, const QSet<QString> &ids)
{
    std::vector<LinkState> touched = links_to(document, ids);
    if (touched.empty())
        return touched;
    RecordDocument::Batch batch(document);
    const auto find = [&document](const QString &id) { return document.find(id); };
    for (const LinkState &state : touched) {
        const std::shared_ptr<AnnotationRecord> holder = document.find(state.holder_id);
        if (!holder)
            continue;
        QStringList kept = state.linked_probe_ids;
        kept.removeIf([&ids](const QString &id) { return ids.contains(id); });
        // Numbers are read before the records go, so a label names what stays.
        document.update_fields(state.holder_id, relinked(*holder, kept, find));
    }
    return touched;
}

void restore_links(RecordDocument &document, const std::vector<LinkState> &states)
{
    RecordDocument::Batch batch(document);
    for (const LinkState &state : states) {
        const std::shared_ptr<AnnotationRecord> holder = document.find(state.holder_id);
        if (!holder || !links_of(*holder))
            continue;
        Json changes = Json::object();
        Json list = Json::array();
        for (const QString &id : state.linked_probe_ids)
            list.push_back(id.toStdString());
        changes["linked_probe_ids"] = std::move(list);
        if (!state.label.is_null())
            changes[label_field(*holder)] = state.label;
        if (state.arrows.is_object())
            changes.update(state.arrows);
        document.update_fields(state.holder_id, changes);
    }
}

void keep_resolving_links(AnnotationRecord &record, const RecordDocument &document, const QSet<QString> &incoming)
{
    if (record.kind() == AnnotationKind::Group) {
        for (const auto &member : static_cast<GroupModel &>(record).child_models) {
            if (member)
                keep_resolving_links(*member, document, incoming);
        }
        return;
    }
    const QStringList *links = links_of(record);
    if (!links || links->isEmpty())
        return;
    QStringList kept;
    for (const QString &id : *links) {
        if (document.holds(id) || incoming.contains(id))
            kept << id;
    }
    if (kept == *links)
        return;
    const auto find = [&document](const QString &id) { return document.find(id); };
    const Json changes = relinked(record, kept, find);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.set_field(it.key(), it.value());
}

} // namespace record_links
