#pragma once

#include "project/record_document.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class AnnotationRecord;

// The links between annotation records: a ZPSO box and an SV or SD probe list the samples (and
// probes) they stand for in `linked_probe_ids`, and a label made by their tool names those
// records' numbers ("ZPSO: 1, 2", "SV: 3"). Every link names a record the project holds, at any
// depth, and a made label names exactly the numbers linked; a label the user wrote is left as
// written. These keep it so through the document.
namespace record_links {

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

// The holders (at any depth) that link to any of the ids, with their links and labels now.
std::vector<LinkState> links_to(const RecordDocument &document, const QSet<QString> &ids);
// Takes the ids out of every holder's links, made labels following; one pass over the records.
// The holders' links and labels as they stood before the cut.
std::vector<LinkState> cut_links(RecordDocument &document, const QSet<QString> &ids);
// Writes back links and labels as they stood, for the holders still held.
void restore_links(RecordDocument &document, const std::vector<LinkState> &states);
// For records about to come into the document (a paste, a duplicate): keeps only the links that
// name a record the document holds or one of `incoming`, and lets a made label follow. In place.
void keep_resolving_links(AnnotationRecord &record, const RecordDocument &document, const QSet<QString> &incoming);

} // namespace record_links
