/*
 * Keeps the holders of links in step with the records they name, by working out new link lists,
 * labels, colours and results when linked records go, come back, are pasted or change. The
 * template helpers take a lookup function, so the same rules serve records the document holds and
 * records about to enter it. They return what must be written as a JSON object of field changes.
 * For held records these go through RecordDocument::update_fields, while incoming records are
 * written directly. The states returned by cut_links are what restore_links takes back.
 * follow_changes works in rounds until a round changes nothing or the limit is reached.
 */
#include "project/record_links.h"

#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/mark_layout.h"

#include <algorithm>

namespace record_links {

namespace {

const QString NOT_ANALYSED = QStringLiteral("Non analysé");
// A chain of holders (a box linking to a probe linking to samples) settles in a round per link;
// a file's links may loop, which this bounds.
constexpr int MAX_FOLLOW_ROUNDS = 8;

// The pointer leads into the record itself, so the list seen through it changes once the record is
// written. Null means a kind without links. A plain sample does give a list, so code that cares
// about the look must also ask is_probe or derives_look.
const QStringList *links_of(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return &static_cast<const ZPSOModel &>(record).linked_probe_ids;
    if (record.kind() == AnnotationKind::Annotation)
        return &static_cast<const AnnotationModel &>(record).linked_probe_ids;
    return nullptr;
}

// The match is exact and in lower case; label_prefix makes the upper-case form from it, so "sv"
// gives "SV: ".
bool is_probe(const AnnotationRecord &record)
{
    if (record.kind() != AnnotationKind::Annotation)
        return false;
    const QString &type = static_cast<const AnnotationModel &>(record).probe_type;
    return type == QLatin1String("sv") || type == QLatin1String("sd");
}

QString label_prefix(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return QStringLiteral("ZPSO: ");
    if (is_probe(record))
        return static_cast<const AnnotationModel &>(record).probe_type.toUpper() + QStringLiteral(": ");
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

// An id that names no record, or a record of another kind such as a ZPSO box, adds nothing, so the
// result can be shorter than `ids`. Numbers come in the order of the ids; made_label sorts them.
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

// Red once a linked record is positive, else green once one is negative, else black; ids that
// name nothing are passed over.
template <class Find> std::pair<const char *, QString> look_from(const QStringList &ids, Find &&find)
{
    bool negative = false;
    for (const QString &id : ids) {
        const std::shared_ptr<AnnotationRecord> linked = find(id);
        if (!linked || linked->kind() != AnnotationKind::Annotation)
            continue;
        const QString &result = static_cast<const AnnotationModel &>(*linked).result;
        // A positive result ends the search, since nothing outranks it. A negative one is only
        // remembered, because a later id may still be positive: "Négatif" then "Non analysé" gives
        // green, "Négatif" then "Positif" gives red.
        if (result == QLatin1String("Positif"))
            return { POSITIVE_COLOR, result };
        negative = negative || result == QStringLiteral("Négatif");
    }
    if (negative)
        return { NEGATIVE_COLOR, QStringLiteral("Négatif") };
    return { NO_RESULT_COLOR, NOT_ANALYSED };
}

// Only fields whose value differs are returned. follow_changes depends on this: it settles when no
// holder has anything left to write.
template <class Find> Json look_changes_by(const AnnotationRecord &record, Find &&find)
{
    Json changes = Json::object();
    if (!derives_look(record))
        return changes;
    const auto [colour, result] = look_from(*links_of(record), find);
    if (record.get_field("color_hex") != Json(colour))
        changes["color_hex"] = colour;
    if (record.kind() == AnnotationKind::Annotation && static_cast<const AnnotationModel &>(record).result != result)
        changes["result"] = result.toStdString();
    return changes;
}

Json id_list(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    return list;
}

// The changes that give a holder these links, with its made label following. A probe left
// without any link no longer shows a result it took from them.
template <class Find> Json relinked(const AnnotationRecord &holder, const QStringList &links, Find &&find)
{
    Json changes = Json::object();
    changes["linked_probe_ids"] = id_list(links);
    if (const std::optional<QString> label = made_label(holder, numbers_of(links, find)))
        changes[label_field(holder)] = label->toStdString();
    // Without links the probe no longer passes derives_look, so no later rule would clear the look
    // it had taken; it is reset here. The holder must still carry its old links at this point:
    // they tell a probe losing its last link from one that never had any and keeps its own result.
    if (links.isEmpty() && is_probe(holder) && !links_of(holder)->isEmpty()) {
        changes["color_hex"] = NO_RESULT_COLOR;
        changes["result"] = NOT_ANALYSED.toStdString();
    }
    // Comes last, so that the label about to be written is already among the changes when the
    // arrow tips are laid out.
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

// Bypasses the document, so no listener hears of it. It is meant for records that are not held
// yet; held ones must go through update_fields.
void write(AnnotationRecord &record, const Json &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.set_field(it.key(), it.value());
}

bool links_any(const QStringList &links, const QSet<QString> &ids)
{
    return !ids.isEmpty()
        && std::any_of(links.cbegin(), links.cend(), [&ids](const QString &id) { return ids.contains(id); });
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

// The holder's present label decides whether a new one is made: with "ZPSO:4" and the numbers "10"
// and "2" the result is "ZPSO: 2, 10", while a box reading "Hall" gives none. With no numbers left
// the bare prefix remains, which still counts as the tool's form, so a later link fills it again.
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

bool derives_look(const AnnotationRecord &record)
{
    if (record.kind() == AnnotationKind::Zpso)
        return true;
    // is_probe is asked first because it guarantees a kind for which links_of is not null.
    return is_probe(record) && !links_of(record)->isEmpty();
}

QStringList derived_fields(const AnnotationRecord &record)
{
    if (!derives_look(record))
        return {};
    if (record.kind() == AnnotationKind::Zpso)
        return { QStringLiteral("color_hex") };
    return { QStringLiteral("color_hex"), QStringLiteral("result") };
}

Json look_changes(const AnnotationRecord &record, const RecordDocument &document)
{
    return look_changes_by(record, [&document](const QString &id) { return document.find(id); });
}

std::vector<LinkState> links_to(const RecordDocument &document, const QSet<QString> &ids)
{
    std::vector<LinkState> states;
    if (ids.isEmpty())
        return states;
    for_each_held_record(document.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        const QStringList *links = links_of(*record);
        if (!links || !links_any(*links, ids))
            return;
        // The links, label and arrows are copied, so the state stays as it was when the holder is
        // written afterwards.
        states.push_back({ record->record_id(), *links, record->get_field(label_field(*record)), arrows_of(*record) });
    });
    return states;
}

// Call this while the records to be removed are still held. With a box "ZPSO: 1, 2" linked to two
// samples, cutting the second leaves one link and "ZPSO: 1"; the returned state still has both
// links and the old label, ready for restore_links.
std::vector<LinkState> cut_links(RecordDocument &document, const QSet<QString> &ids)
{
    std::vector<LinkState> touched = links_to(document, ids);
    if (touched.empty())
        return touched;
    // Gathers the updates of all holders, so the rules between records run once, when the
    // outermost batch ends, instead of after each holder.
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

// The ids are written back without checking that they name held records. The records that were cut
// must be back before the outermost batch ends, since the look is derived then and passes over ids
// it cannot find.
void restore_links(RecordDocument &document, const std::vector<LinkState> &states)
{
    RecordDocument::Batch batch(document);
    for (const LinkState &state : states) {
        const std::shared_ptr<AnnotationRecord> holder = document.find(state.holder_id);
        if (!holder || !links_of(*holder))
            continue;
        Json changes = Json::object();
        changes["linked_probe_ids"] = id_list(state.linked_probe_ids);
        if (!state.label.is_null())
            changes[label_field(*holder)] = state.label;
        // Arrow tips are put back as stored rather than laid out again, because the old label and
        // the old tips belonged together.
        if (state.arrows.is_object())
            changes.update(state.arrows);
        // The look follows the links given back, as the document derives it.
        document.update_fields(state.holder_id, changes);
    }
}

void relink_incoming(
    const AnnotationList &incoming, const RecordDocument &document, const QHash<QString, QString> &copies)
{
    QHash<QString, std::shared_ptr<AnnotationRecord>> coming;
    for_each_held_record(incoming,
        [&coming](const std::shared_ptr<AnnotationRecord> &record) { coming.insert(record->record_id(), record); });
    // Incoming records are looked up first, so a label is made from the numbers they carry now.
    const auto find = [&](const QString &id) {
        const auto found = coming.constFind(id);
        return found != coming.cend() ? *found : document.find(id);
    };
    // Probes first: a box may name a probe's label ("ZPSO: 3, SV: 1, 2"), made again just before.
    std::vector<std::shared_ptr<AnnotationRecord>> holders;
    for_each_held_record(incoming, [&holders](const std::shared_ptr<AnnotationRecord> &record) {
        const QStringList *links = links_of(*record);
        if (links && !links->isEmpty())
            holders.push_back(record);
    });
    std::stable_partition(holders.begin(), holders.end(),
        [](const auto &holder) { return holder->kind() == AnnotationKind::Annotation; });
    for (const std::shared_ptr<AnnotationRecord> &record : holders) {
        const QStringList &links = *links_of(*record);
        QStringList kept;
        for (const QString &id : links) {
            // Three cases in this order: with links a, b and c, where the document holds a,
            // `copies` maps b to b2 and c is unknown, the kept list is a, b2. A link is also kept
            // when it already names an incoming record by its own id.
            if (document.holds(id)) {
                kept << id;
                continue;
            }
            const auto copy = copies.constFind(id);
            if (copy != copies.cend())
                kept << *copy;
            else if (coming.contains(id))
                kept << id;
        }
        Json changes = relinked(*record, kept, find);
        // `links` refers to the record's own list, so this comparison must come before the write
        // below, which may replace that list.
        if (kept == links)
            changes.erase("linked_probe_ids");
        write(*record, changes);
        // Taken from the records it links to now, as the document will.
        write(*record, look_changes_by(*record, find));
    }
}

// Suppose a sample goes from "1" to "5". The first round turns a probe's "SV: 1" into "SV: 5"; as
// that is the probe's number, the second round remakes the text of a box linked to the probe. The
// third round finds nothing to write and the fourth returns at once.
void follow_changes(
    RecordDocument &document, const QSet<QString> &changed, const QSet<QString> &renumbered, bool everything)
{
    QSet<QString> touched = changed;
    QSet<QString> relabelled = renumbered;
    const auto find = [&document](const QString &id) { return document.find(id); };
    for (int round = 0; round < MAX_FOLLOW_ROUNDS; ++round) {
        if (!everything && touched.isEmpty() && relabelled.isEmpty())
            return;
        // Writes are held back until every holder has been looked at, so all holders in a round
        // are judged against the same state and the set of holders is not walked while records
        // change.
        std::vector<std::pair<QString, Json>> writes;
        for (const QString &id : document.link_holder_ids()) {
            const std::shared_ptr<AnnotationRecord> record = document.find(id);
            const QStringList *links = record ? links_of(*record) : nullptr;
            if (!links)
                continue;
            // A holder that was itself changed is included, so a direct edit of a derived colour
            // or result is brought back into line.
            const bool look = everything || touched.contains(id) || links_any(*links, touched);
            const bool label = links_any(*links, relabelled);
            if (!look && !label)
                continue;
            Json changes = look ? look_changes_by(*record, find) : Json::object();
            if (label) {
                const std::optional<QString> made = made_label(*record, numbers_of(*links, find));
                if (made && *made != label_of(*record)) {
                    changes[label_field(*record)] = made->toStdString();
                    // A longer label must not bury the arrows it points with.
                    changes = mark_layout::with_tips_clear(*record, std::move(changes));
                }
            }
            if (!changes.empty())
                writes.emplace_back(id, std::move(changes));
        }
        // The full pass is needed once; later rounds follow just what the previous one wrote.
        everything = false;
        touched.clear();
        relabelled.clear();
        for (const auto &[id, changes] : writes) {
            // A refused or empty update leaves the holder out of the next round, which lets the
            // loop end.
            if (!document.update_fields(id, changes))
                continue;
            touched.insert(id);
            // A probe's label is its number: the boxes naming it follow in the next round.
            if (changes.contains("number"))
                relabelled.insert(id);
        }
    }
}

} // namespace record_links
