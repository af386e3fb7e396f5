#pragma once

#include "project/record_document.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class AnnotationRecord;

// The links between annotation records: a ZPSO box and an SV or SD probe list the samples (and
// probes) they stand for in `linked_probe_ids`, and a label made by their tool names those
// records' numbers ("ZPSO: 1, 2", "SV: 3"). Every link names a record the project holds, at any
// depth, and a made label names exactly the numbers linked; a label the user wrote is left as
// written. A holder of links also takes its colour from the results of what it links to (and an
// SV or SD probe its result too), so that what is drawn and what is stored agree. These keep it
// so through the document, which applies follow_changes with every change.
namespace record_links {

// The colours of the asbestos results: the results step gives them to samples, the rules below
// to the holders of links.
inline constexpr const char POSITIVE_COLOR[] = "#FF0000";
inline constexpr const char NEGATIVE_COLOR[] = "#22c55e";
inline constexpr const char NO_RESULT_COLOR[] = "#000000";

// One holder's links and label, as they stood before a change cut them.
struct LinkState
{
    QString holder_id;
    QStringList linked_probe_ids;
    Json label;
    // `end_positions` and `end_pos`: a label that changes lays out again the tips its box
    // would bury (mark_layout::with_tips_clear).
    Json arrows;
};

// The label field of a holder of links: `text` for a ZPSO box, `number` for a sample or probe;
// empty for another kind.
const char *label_field(const AnnotationRecord &record);
// The label made from the numbers of `linked` in the tool's form ("ZPSO: " or "SV: " followed
// by the numbers in natural order), when the holder's label is in that form; none otherwise.
std::optional<QString> made_label(const AnnotationRecord &holder, const QStringList &linked_numbers);

// Whether the record takes its look from the records it links to: a ZPSO box always (no link,
// no result: black), an SV or SD probe while it has links (its colour and its result). A sample
// and an unlinked probe keep what they were given.
bool derives_look(const AnnotationRecord &record);
// The fields the rules write on this record; an edit of them would be undone at once.
QStringList derived_fields(const AnnotationRecord &record);
// What the record must hold for its look to follow the records the document holds: the derived
// fields whose value differs, as changes (an empty object when it agrees or derives nothing).
Json look_changes(const AnnotationRecord &record, const RecordDocument &document);

// The holders (at any depth) that link to any of the ids, with their links and labels now.
std::vector<LinkState> links_to(const RecordDocument &document, const QSet<QString> &ids);
// Takes the ids out of every holder's links, made labels following; one pass over the records.
// The holders' links and labels as they stood before the cut.
std::vector<LinkState> cut_links(RecordDocument &document, const QSet<QString> &ids);
// Writes back links and labels as they stood, for the holders still held.
void restore_links(RecordDocument &document, const std::vector<LinkState> &states);
// For records about to come into the document (a paste, a duplicate), members at every depth: a
// link to a record the document holds stays; one to a record that comes along (its id a key of
// `copies`, which gives its copy's id) follows the copy; any other goes. Made labels follow,
// reading the numbers of the records that come along first. In place.
void relink_incoming(
    const AnnotationList &incoming, const RecordDocument &document, const QHash<QString, QString> &copies = {});

// What the document does when a batch of changes ends, inside that batch: the holders that
// changed, or that link to records added or changed, take their look again; those linking to a
// record whose number changed (`renumbered`) have their made label follow. Changes it makes
// are followed in turn (a box linking to a probe whose label followed). With `everything` (a
// whole list replaced), every holder takes its look again; labels stay as read.
void follow_changes(
    RecordDocument &document, const QSet<QString> &changed, const QSet<QString> &renumbered, bool everything);

} // namespace record_links
